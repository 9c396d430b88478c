#include "desk/DeskController.h"

#include "handoff/Endpoint.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/Activation.h"
#include "store/Rescue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

namespace {

class QtDeskTimer final : public DeskTimer {
public:
    QtDeskTimer()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The run may start the timer again.
            auto run = m_run;
            if (run)
                run();
        });
    }
    void start(std::chrono::milliseconds after, std::function<void()> run) override
    {
        m_run = std::move(run);
        m_timer.start(after);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_run;
};

// Ours in the shared temporary folder.
QString temporaryFolder()
{
    return QDir::tempPath() + QStringLiteral("/pinwick-") + QString::number(::geteuid());
}

// When another user took that name: folders of ours of a fresh name beside it, "pinwick-<uid>-" and six
// letters or digits, as mkdtemp makes them.
QString freshFolderTemplate()
{
    return temporaryFolder() + QStringLiteral("-XXXXXX");
}

// The private ones among them in `folder` (where a fresh one was made, or /tmp).
QStringList freshFoldersIn(const QString& folder)
{
    const QString prefix = QStringLiteral("pinwick-") + QString::number(::geteuid()) + u'-';
    QStringList found;
    const QStringList names = QDir(folder).entryList(
        {prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = QDir::cleanPath(folder + u'/' + name);
        if (Endpoint::isPrivateFolder(path))
            found.append(path);
    }
    return found;
}

// Missing folders are made 0700, as the XDG base directory rules ask.
void makePrivateFolder(const QString& folder)
{
    QString path;
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        ::mkdir(QFile::encodeName(path).constData(), 0700);
    }
}

} // namespace

DeskServices DeskServices::standard()
{
    DeskServices services;
    services.present = AlertPresenter::standard();
    services.notify = AlertPresenter::standardNotice();
    services.pointer = [] { return ScreenSpace::pointer(); };
    services.windowAt
        = [](UpPoint p) { return QApplication::topLevelAt(ScreenSpace::current().toQt(p).toPoint()); };
    services.beep = [] { QApplication::beep(); };
    services.announce = Announcer::standard();
    services.activate = x11::Activation::standard();
    services.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    services.primaryScreen = [] { return ScreenSpace::primaryScreen(); };
    services.now = [] { return QDateTime::currentDateTime(); };
    services.makeTimer = []() -> std::unique_ptr<DeskTimer> { return std::make_unique<QtDeskTimer>(); };
    services.later = [](std::function<void()> run) { QTimer::singleShot(0, qApp, std::move(run)); };
    services.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    services.rescuePlaces = [](bool writing) {
        if (!writing)
            return rescuePlacesToLook(Endpoint::homeFolder());
        QStringList places {Rescue::stateFolder()};
        makePrivateFolder(places.first());
        // The runtime folder: private, and on another disk than the notes most often.
        if (const std::optional<QString> own = Endpoint::ownFolder().path)
            places.append(*own);
        // The temporary folder is shared: only a folder of ours there, made private.
        const QString temporary = temporaryFolder();
        if (!Endpoint::claimPrivate(temporary))
            places.append(temporary);
        // Else one of a fresh name there, which the next start finds too: one made at an earlier end
        // first, so that they do not pile up.
        places.append(freshFoldersIn(QDir::tempPath()));
        places.append(freshFolderTemplate());
        places.removeDuplicates();
        return places;
    };
    return services;
}

QStringList DeskServices::rescuePlacesToLook(const QString& home, const QString& runtime)
{
    QStringList places {Rescue::stateFolder()};
    // The state folder an end without $XDG_STATE_HOME chose.
    places.append(QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/state/pinwick")));
    // Where the own folder may have been at that end: /run/user comes and goes with the session, the
    // folder in /tmp with a reboot or another user taking its name. Only folders of ours that nobody
    // else may write in are read: a card from anywhere else could be anybody's.
    const QString uid = QString::number(::geteuid());
    for (const QString& own : {runtime.isEmpty() ? QStringLiteral("/run/user/") + uid : runtime,
             QStringLiteral("/tmp/pinwick-") + uid, temporaryFolder(),
             QDir::cleanPath(home + QStringLiteral("/.cache/pinwick"))}) {
        if (Endpoint::isPrivateFolder(own))
            places.append(own);
    }
    places.append(freshFoldersIn(QDir::tempPath()));
    places.append(freshFoldersIn(QStringLiteral("/tmp")));
    places.removeDuplicates();
    return places;
}

} // namespace pinwick

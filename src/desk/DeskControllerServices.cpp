#include "desk/DeskController.h"

#include "platform/ScreenSpace.h"
#include "platform/x11/Activation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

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

} // namespace

DeskServices DeskServices::standard()
{
    DeskServices services;
    services.present = AlertPresenter::standard();
    services.notify = AlertPresenter::standardNotice();
    services.pointer = [] { return ScreenSpace::pointer(); };
    services.beep = [] { QApplication::beep(); };
    services.announce = Announcer::standard();
    services.activate = x11::Activation::standard();
    services.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    services.primaryScreen = [] { return ScreenSpace::primaryScreen(); };
    services.now = [] { return QDateTime::currentDateTime(); };
    services.makeTimer = []() -> std::unique_ptr<DeskTimer> { return std::make_unique<QtDeskTimer>(); };
    services.later = [](std::function<void()> run) { QTimer::singleShot(0, qApp, std::move(run)); };
    services.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return services;
}

} // namespace pinwick

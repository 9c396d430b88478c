#include "desk/DeskController.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace pinwick {

namespace {

// y-down virtual desktop to the desk's y-up space, whose origin is the
// bottom left of the primary screen.
double primaryBottom()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect g = primary->geometry();
    return g.y() + g.height();
}

UpRect upRect(const QRect& r)
{
    return UpRect {
        double(r.x()), primaryBottom() - (r.y() + r.height()), double(r.width()), double(r.height())};
}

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

int presentAlert(const DeskAlert& alert)
{
    QMessageBox box;
    box.setIcon(alert.style == DeskAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setText(alert.message);
    box.setInformativeText(alert.informative);
    QList<QPushButton*> buttons;
    if (alert.buttons.isEmpty()) {
        buttons.append(box.addButton(QMessageBox::Ok));
    } else {
        for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
            // The first button is the default; a second one is the other choice.
            auto role = i == 0 ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
            buttons.append(box.addButton(alert.buttons[i], role));
        }
        box.setDefaultButton(buttons.first());
        box.setEscapeButton(buttons.first());
    }
    box.activateWindow();
    box.exec();
    const qsizetype chosen = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return chosen < 0 ? 0 : int(chosen);
}

} // namespace

DeskServices DeskServices::standard()
{
    DeskServices services;
    services.present = presentAlert;
    services.pointer = [] {
        const QPoint p = QCursor::pos();
        return UpPoint {double(p.x()), primaryBottom() - p.y()};
    };
    services.beep = [] { QApplication::beep(); };
    services.announce = [](const QString&) {};
    services.activate = [] {
        if (QWidget* window = QApplication::activeWindow())
            window->activateWindow();
    };
    services.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    services.primaryScreen = []() -> std::optional<Screen> {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary || QGuiApplication::screens().isEmpty())
            return std::nullopt;
        return Screen {upRect(primary->geometry()), upRect(primary->availableGeometry())};
    };
    services.now = [] { return QDateTime::currentDateTime(); };
    services.makeTimer = []() -> std::unique_ptr<DeskTimer> { return std::make_unique<QtDeskTimer>(); };
    services.later = [](std::function<void()> run) { QTimer::singleShot(0, qApp, std::move(run)); };
    services.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return services;
}

} // namespace pinwick

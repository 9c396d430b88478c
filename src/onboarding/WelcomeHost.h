#pragma once

#include "onboarding/WelcomeWindow.h"
#include "settings/Launch.h"
#include "settings/TourStart.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace pinwick {

struct OnboardingHooks;

// Owns the welcome window while it is up. A press closes the window and forgets it at once; the
// handler runs on the next turn of the event loop, so the window is gone before the desk starts or the
// tour begins, and a second press never reaches it.
class WelcomeHost : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool inBackground = false; // started by an AI tool: never take the focus
        std::function<bool()> deskRunning; // the window floats above a running desk
        std::function<void()> changed; // the window came or went (the lessons dot)
        WelcomeWindow::OpenUrl openUrl; // the default browser when empty
        std::optional<QUrl> termsPage = WelcomeCopy::termsPage();
        QString notesFolder; // the folder the run keeps its cards in; the default one when empty
    };

    explicit WelcomeHost(Options options, QObject* parent = nullptr);
    ~WelcomeHost() override;

    void show(WelcomeKind kind, bool asksAgreement, Launch::WelcomeHandler handler);
    // The tour went back to its first page: the full-tour buttons without the agreement; Skip begins
    // the tour at its last page, Start at its first.
    void showAgain(std::function<void(TourStart)> begin);

    bool isUp() const { return !m_window.isNull(); }
    // The shortcut or a menu item while the window is up: it comes forward and takes the focus.
    void raise();
    WelcomeWindow* window() const { return m_window; }

    // The start-up's welcome hooks, which keep the host: the window asking for the agreement, whether
    // it is up, raising it.
    static void fill(const std::shared_ptr<WelcomeHost>& host, OnboardingHooks& hooks);

private:
    void close();

    Options m_options;
    QPointer<WelcomeWindow> m_window;
};

} // namespace pinwick

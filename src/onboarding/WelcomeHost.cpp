/*
 * Runs one welcome window at a time. A press travels from the window's callback through close()
 * and the changed hook to the caller's handler. m_window alone records whether a window is up, so
 * each path sets or clears it before telling anyone.
 */
#include "onboarding/WelcomeHost.h"

#include "onboarding/OnboardingHooks.h"

#include <QTimer>

namespace pinwick {

WelcomeHost::WelcomeHost(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{ }

WelcomeHost::~WelcomeHost()
{
    close();
}

void WelcomeHost::show(WelcomeKind kind, bool asksAgreement, Launch::WelcomeHandler handler)
{
    // A window still up is replaced without a changed() call of its own; the call below reports
    // the new one.
    close();
    QPointer<WelcomeHost> self(this);
    auto* window = new WelcomeWindow(
        m_options.notesFolder.isEmpty() ? WelcomeCopy() : WelcomeCopy(m_options.notesFolder), kind,
        asksAgreement,
        [self, handler](WelcomeChoice choice) {
            // The callback holds no strong reference: it stops if the host is gone or has already
            // let go of its window.
            if (!self || !self->m_window)
                return;
            self->close();
            if (self->m_options.changed)
                self->m_options.changed();
            // The host is the timer's context, so destroying it before the next turn drops the
            // handler.
            QTimer::singleShot(0, self.data(), [handler, choice] {
                if (handler)
                    handler(choice);
            });
        },
        m_options.openUrl, m_options.termsPage);
    // Stored before changed() runs, so that a listener asking isUp() gets true.
    m_window = window;
    if (m_options.changed)
        m_options.changed();
    const bool floating = m_options.deskRunning && m_options.deskRunning();
    window->present(!m_options.inBackground, floating);
}

void WelcomeHost::showAgain(std::function<void(TourStart)> begin)
{
    show(WelcomeKind::fullTour, false, [begin = std::move(begin)](WelcomeChoice choice) {
        if (begin)
            begin(choice == WelcomeChoice::skip ? TourStart::lastPage : TourStart::firstPage);
    });
}

void WelcomeHost::raise()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void WelcomeHost::fill(const std::shared_ptr<WelcomeHost>& host, OnboardingHooks& hooks)
{
    hooks.showWelcome = [host](WelcomeKind kind, Launch::WelcomeHandler handler) {
        host->show(kind, true, std::move(handler));
    };
    hooks.welcomeUp = [host] { return host->isUp(); };
    hooks.raiseWelcome = [host] { host->raise(); };
}

void WelcomeHost::close()
{
    // Never deleted inside its own press: hidden now, gone on a later turn.
    if (WelcomeWindow* window = m_window) {
        // Cleared before hide(), so that whatever hiding sets off already finds no window up.
        m_window.clear();
        window->hide();
        window->deleteLater();
    }
}

} // namespace pinwick

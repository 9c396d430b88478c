/*
 * Keeps card requests with their reply functions until a desk can answer them or their wait runs
 * out. hold() stores a deadline and starts a one-shot timer; a timeout goes to expire(), and
 * release() first expires what is due, then answers the rest. Each card leaves the list before its
 * reply is called, so it is answered once.
 */
#include "bridge/HeldCards.h"

#include <QTimer>

#include <time.h>

namespace pinwick {

const ToolReply HeldCards::welcomeRefusal {
    QStringLiteral(
        "Pinwick is showing its welcome window and saves no card until the user ticks its Terms of "
        "Use box and presses its button (Continue, Start the tour or Skip the tour). Nothing was saved. "
        "Ask the user to press it in Pinwick, then try again."),
    true};

std::chrono::nanoseconds HeldCards::bootClock()
{
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

HeldCards::HeldCards(Now now)
    : m_now(std::move(now))
{ }

HeldCards::~HeldCards()
{
    // Deleting a timer also ends its connection, which captures this. The replies are not called.
    for (Held& held : m_held)
        delete held.timer;
}

void HeldCards::retire(QTimer* timer)
{
    // The firing timer may be the one retired: never delete it inside its own signal.
    timer->stop();
    timer->deleteLater();
}

void HeldCards::hold(const HandOffRequest& request, Reply reply)
{
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(int(request.wait.count()));
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer] { expire(timer); });
    m_held.push_back({request.card, std::move(reply), m_now() + request.wait, timer});
    timer->start();
}

void HeldCards::expire(const QTimer* firing)
{
    const auto now = m_now();
    std::vector<Held> due;
    std::vector<Held> kept;
    // The firing timer's card counts as due even if the clock reads just short of its deadline;
    // its single-shot timer would not wake it again.
    for (Held& held : m_held)
        (held.deadline <= now || held.timer == firing ? due : kept).push_back(std::move(held));
    // The list is settled before any reply runs, so a reply may call hold() without disturbing the
    // loop.
    m_held = std::move(kept);
    for (Held& held : due) {
        retire(held.timer);
        held.reply(welcomeRefusal);
    }
}

void HeldCards::release(const Answer& answer)
{
    expire(nullptr);
    std::vector<Held> waiting = std::move(m_held);
    m_held.clear();
    for (Held& held : waiting) {
        retire(held.timer);
        held.reply(answer(held.card).value_or(welcomeRefusal));
    }
}

} // namespace pinwick

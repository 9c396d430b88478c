#include "bridge/HeldCards.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <vector>

using namespace pinwick;
using namespace std::chrono_literals;

namespace {

struct Fixture {
    std::chrono::nanoseconds now {1'000s};
    HeldCards held {[this] { return now; }};
    std::vector<std::pair<QString, ToolReply>> replies;

    void hold(const QString& title, std::chrono::milliseconds wait)
    {
        HandOffRequest request {AddCard {title, {}, {}}, wait};
        held.hold(request, [this, title](const ToolReply& reply) { replies.emplace_back(title, reply); });
    }
};

const HeldCards::Answer adding = [](const AddCard& card) -> std::optional<ToolReply> {
    return ToolReply::added(card.title, Landing::bottom);
};

// Runs the event loop until the condition holds; a slow machine only makes it take longer.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 10s)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

TEST(HeldCardsTest, DeskStartAnswersInArrivalOrderAndRefusesWhatIsDue)
{
    // Short waits, so that a timer left behind would fire within the test.
    Fixture f;
    f.hold("Early", 100ms);
    f.hold("Late", 300ms);
    f.hold("Later", 300ms);
    f.now += 100ms; // the user pressed the welcome button just as the first card's wait ran out
    f.held.release(adding);
    ASSERT_EQ(f.replies.size(), 3u);
    EXPECT_EQ(f.replies[0], std::make_pair(QString("Early"), HeldCards::welcomeRefusal));
    EXPECT_EQ(f.replies[1], std::make_pair(QString("Late"), ToolReply::added("Late", Landing::bottom)));
    EXPECT_EQ(f.replies[2], std::make_pair(QString("Later"), ToolReply::added("Later", Landing::bottom)));
    EXPECT_EQ(f.held.size(), 0);
    // Their timers are gone: nothing answers twice, even once a later timer has fired.
    Fixture after;
    after.hold("After", 400ms);
    ASSERT_TRUE(spinUntil([&] { return !after.replies.empty(); }));
    EXPECT_EQ(f.replies.size(), 3u);
}

TEST(HeldCardsTest, AnAnswerOfNothingIsTheWelcomeRefusalAndTurnedOffIsPassedOn)
{
    Fixture f;
    f.hold("One", 40'000ms);
    f.hold("Two", 40'000ms);
    int asked = 0;
    f.held.release([&](const AddCard&) -> std::optional<ToolReply> {
        if (asked++ == 0)
            return ToolReply {"Turned off in Pinwick's Settings", true};
        return std::nullopt;
    });
    ASSERT_EQ(f.replies.size(), 2u);
    EXPECT_EQ(f.replies[0].second, (ToolReply {"Turned off in Pinwick's Settings", true}));
    EXPECT_EQ(f.replies[1].second, HeldCards::welcomeRefusal);
}

TEST(HeldCardsTest, ATimerAnswersItsOwnCardAndEveryCardPastItsDeadline)
{
    Fixture f;
    f.hold("Long", 40'000ms);
    f.hold("Longer", 60'000ms);
    f.hold("Short", 20ms);
    // The computer slept: the clock went on past the first card's deadline, its timer did not fire.
    f.now += 45s;
    // The short card's timer answers both at once.
    ASSERT_TRUE(spinUntil([&] { return !f.replies.empty(); }));
    ASSERT_EQ(f.replies.size(), 2u);
    EXPECT_EQ(f.replies[0].first, "Long");
    EXPECT_EQ(f.replies[1].first, "Short");
    EXPECT_EQ(f.replies[0].second, HeldCards::welcomeRefusal);
    EXPECT_EQ(f.held.size(), 1);
    f.held.release(adding);
    EXPECT_EQ(
        f.replies.back(), std::make_pair(QString("Longer"), ToolReply::added("Longer", Landing::bottom)));
}

TEST(HeldCardsTest, NoWaitIsAnsweredOnTheNextTurn)
{
    Fixture f;
    f.hold("Now", 0ms);
    EXPECT_TRUE(f.replies.empty());
    ASSERT_TRUE(spinUntil([&] { return !f.replies.empty(); }));
    ASSERT_EQ(f.replies.size(), 1u);
    EXPECT_EQ(f.replies[0].second, HeldCards::welcomeRefusal);
}

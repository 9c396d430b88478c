#include "platform/x11/KeyHold.h"

#include <gtest/gtest.h>

using namespace pinwick::x11;

namespace {

using Key = HeldKeys::Key;
constexpr quint8 a = 38, b = 56, p = 33, ctrl = 37, shift = 50;
constexpr Key down(quint8 code)
{
    return {true, code};
}
constexpr Key up(quint8 code)
{
    return {false, code};
}

} // namespace

// What a hold types again when it ends, given what reached it.
TEST(HeldKeys, TypesAgainWhatWasTypedInTheHoldAndNothingElse)
{
    const struct {
        const char* name;
        QList<Key> reached;
        QList<Key> typed;
        bool stillDown = false;
    } rows[] = {
        {"in order", {down(a), up(a), down(b), up(b)}, {down(a), up(a), down(b), up(b)}},
        {"overlapping keys", {down(a), down(b), up(a), up(b)}, {down(a), down(b), up(a), up(b)}},
        // The shortcut's own keys went down before the hold: their releases are not typed.
        {"the shortcut let go of", {up(p), up(ctrl), down(a), up(a)}, {down(a), up(a)}},
        {"a repeated key", {down(a), up(a), down(a), up(a), down(a), up(a)},
            {down(a), up(a), down(a), up(a), down(a), up(a)}},
        {"shifted", {down(shift), down(a), up(a), up(shift)}, {down(shift), down(a), up(a), up(shift)}},
        // Still down when the hold ends: every key comes up, in the order they went down, a modifier
        // too (typed again and left down, it would stay down on the device that typed it).
        {"still down", {down(shift), down(a), down(b), up(b)},
            {down(shift), down(a), down(b), up(b), up(shift), up(a)}, true},
        {"a modifier still down", {down(shift), down(a), up(a)}, {down(shift), down(a), up(a), up(shift)},
            true},
        {"nothing", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeldKeys held;
        for (const Key& key : row.reached)
            held.add(key.press, key.code);
        EXPECT_EQ(held.anyDown(), row.stillDown);
        EXPECT_EQ(held.take(), row.typed);
        EXPECT_TRUE(held.isEmpty()) << "taken keys are gone";
    }
}

// A press handled inside another's handling (a nested event loop) asks for its own window alone, and
// the outer press keeps what it asked before and after.
TEST(KeyHold, APressHandledInsideAnotherAsksForItselfAlone)
{
    const struct {
        const char* name;
        bool askBefore;
        bool askAfter;
        std::optional<quint32> outer;
    } rows[] = {
        {"the outer asks first", true, false, 1},
        {"the outer asks after", false, true, 1},
        {"the outer asks not", false, false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<quint32> inner;
        const std::optional<quint32> outer = KeyHold::handle([&] {
            if (row.askBefore)
                KeyHold::ask(1);
            inner = KeyHold::handle([] { KeyHold::ask(2); });
            if (row.askAfter)
                KeyHold::ask(1);
        });
        EXPECT_EQ(inner, 2u);
        EXPECT_EQ(outer, row.outer);
    }
    // Outside any handling nothing is asked.
    KeyHold::ask(3);
    EXPECT_EQ(KeyHold::handle([] {}), std::nullopt);
}

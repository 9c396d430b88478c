/*
 * Checks the picker as plain state, with no widget: a desk goes in, presses, drags and keys change
 * the picker, and each call returns an effect that says what a view would have to do. The largest
 * test runs a table of scripted gestures and compares the last effect, the selection, a text map
 * of all twenty cells and the focus. The others cover the texts, refreshing from a changed desk,
 * construction, and the translation of Qt keys and slot lists. Slots are numbered row by row with
 * five to a row, so slot 13 is row 2, column 3, both counted from 0.
 */
#include "stack/SpreadPicker.h"

#include "QtPrinters.h"
#include "StackFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

using Effect = SpreadPicker::Effect;
using Look = SpreadPicker::Look;
using Key = SpreadPickerKey;

// The picker's map as four rows of five cells: S stack, . free, c chosen,
// + adding, - dropping, x no room, # taken, o outside.
QString map(const SpreadPicker& p)
{
    // Looks are read through look(), so previews of an unfinished drag show up as + or -, although
    // the selection itself hasn't changed yet. Four rows with three separators give 23 characters
    // for either grid shape.
    QString rows;
    for (int row = 0; row < 4; ++row) {
        if (row > 0)
            rows += u'|';
        // Five columns are drawn for the bigger shape too. Its grid has four, and the fifth prints
        // as x when picking, as in "#...x|..S.x|....x|....x".
        for (int column = 0; column < 5; ++column) {
            switch (p.look(Slot {row * 5 + column}).which) {
            case Look::Case::stack:
                rows += u'S';
                break;
            case Look::Case::free:
                rows += u'.';
                break;
            case Look::Case::chosen:
                rows += u'c';
                break;
            case Look::Case::adding:
                rows += u'+';
                break;
            case Look::Case::dropping:
                rows += u'-';
                break;
            case Look::Case::noRoom:
                rows += u'x';
                break;
            case Look::Case::taken:
                rows += u'#';
                break;
            case Look::Case::outside:
                rows += u'o';
                break;
            }
        }
    }
    return rows;
}

// Lets the tables name a selection by slot numbers. An empty list gives an empty selection.
SpreadCells cells(std::initializer_list<int> indexes)
{
    SpreadCells c;
    for (int i : indexes)
        c.insert(Slot {i});
    return c;
}

// One step of a gesture or a key.
struct Op {
    // The kind decides which other member counts: the slot for press, drag, dragOff and click, the
    // key for key, and neither for release.
    enum Kind { press, drag, dragOff, release, click, key } kind;
    int slot = 0;
    std::optional<Key> k = std::nullopt;
};
Op press(int s)
{
    return {Op::press, s};
}
Op drag(int s)
{
    return {Op::drag, s};
}
// A drag whose pointer has left the grid. The slot is then the nearest cell, not one under the
// pointer, so dragOff(7) differs from drag(7) although both name slot 7.
Op dragOff(int s)
{
    return {Op::dragOff, s};
}
Op release()
{
    return {Op::release};
}
Op click(int s)
{
    return {Op::click, s};
}
Op key(Key k)
{
    return {Op::key, 0, k};
}

// Plays one step on the picker and hands back its effect. The picker is changed in place, so steps
// build on one another: a release means nothing without the press before it.
Effect run(SpreadPicker& p, const Op& op)
{
    switch (op.kind) {
    case Op::press:
        return p.press(Slot {op.slot});
    case Op::drag:
        // The flag tells whether the pointer is really on the grid. A release launches from the
        // stack only if the last drag was both on slot 7 and on the grid.
        return p.drag(Slot {op.slot}, true);
    case Op::dragOff:
        return p.drag(Slot {op.slot}, false);
    case Op::release:
        return p.release();
    case Op::click:
        return p.click(Slot {op.slot});
    case Op::key:
        // Dereferenced without a test: an Op of kind key must carry a key, which the key() helper
        // above ensures.
        return p.key(*op.k);
    }
    // Reached only if the kind holds none of the listed values. It gives the function a result on
    // that path as well.
    return Effect::nothing();
}

// The arguments are the column step, the row step and whether Shift is held. Rows count downwards,
// so a row step of 1 takes the focus from slot 0 to slot 5.
const Key right = Key::move(1, 0, false);
const Key left = Key::move(-1, 0, false);
const Key down = Key::move(0, 1, false);
const Key shiftRight = Key::move(1, 0, true);
const Key shiftLeft = Key::move(-1, 0, true);
const Key shiftDown = Key::move(0, 1, true);

// Cells 0-9 taken (the stack on 7), the rest of the cards at free points in
// cell 0, so that cells 10-19 are free whatever the count.
Desk crowded(int count)
{
    // Nine cards, with slot 7 left out for the stack. With a count of 17 the loop adds eight more
    // at (0.1, 0.1), which lies in cell 0, so they use up the card limit without taking another
    // cell. A count below nine still gives nine cards.
    QList<Place> places = {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(8), at(9)};
    while (places.size() < count)
        places.append(freeAt(0.1, 0.1));
    return deskOut(places);
}

// A spread set of the given cells, gathered back into the stack, waiting to be put back.
Desk waitingSet(Desk desk, std::initializer_list<int> homes)
{
    // The desk was passed by value, so the caller's desk stays as it was. The order matters:
    // spread first so that there is a set, then write on its cards, then gather. The loop
    // dereferences spreadSet() without a test, so at least one home must be given.
    desk.apply(commands::SpreadOnto {cells(homes), noon});
    // Written on, so that gathering keeps them.
    for (const CardID& id : desk.spreadSet()->homes.keys())
        desk.apply(commands::Edit {id, Note {u"Kept"_s, {}}});
    desk.apply(commands::Spread {}); // gather
    return desk;
}

// One row of the table below: a desk, the steps to play, and the state expected afterwards.
struct Scenario {
    const char* name;
    Desk desk;
    // Empty means "leave the picker's own selection alone", not "clear it". The put-back rows rely
    // on this, since their picker starts with the set's cells selected.
    SpreadCells start; // picked before the operations (pick mode)
    QList<Op> ops;
    // Earlier effects are not compared. To check the effect in the middle of a gesture, a row has
    // to stop there, which is why several drags appear twice, with and without the release.
    Effect last; // the effect of the last operation
    SpreadCells selection;
    QString looks; // after the last operation
    std::optional<int> focus;
};

} // namespace

// Gestures and keys with their effects and the map's looks, for both grid shapes and both modes.
TEST(SpreadPicker, GesturesAndKeys)
{
    // A drag from 2 to 13 spans rows 0 to 2 and columns 2 to 3, so cells 2, 3, 7, 8, 12 and 13.
    // The stack's cell 7 is left out, and the release picks the other five.
    const Desk two = deskOut({at(0), at(1)}); // cards on 0 and 1, stack on 7
    // The limit is 19 cards, so two more fit. A drag from 10 to 17 covers the free cells 10, 11,
    // 12, 15, 16 and 17; the lowest two slots, 10 and 11, are added and the rest show as having no
    // room.
    const Desk seventeen = crowded(17);
    const Desk nineteen = crowded(19);
    // Four columns, yet slots keep counting five to a row. A drag from 3 to 9 covers 3, 4, 8 and
    // 9; 4 and 9 lie in the absent column, so 3 and 8 are picked, while the focus still lands on
    // 9.
    const Desk bigger = deskOut({at(0)}, GridShape::bigger);
    // The stack stands on slot 0 here, so that Space with no focus shown, which falls back to slot
    // 0, launches instead of toggling a cell.
    const Desk stackFirst = deskOut({}, GridShape::standard, at(0));
    // While this set waits, cells 2 and 3 show as chosen and the others as outside, even 0 and 1,
    // which hold cards. Clicks and drags on cells beep and leave the selection at 2 and 3.
    const Desk putBack = waitingSet(two, {2, 3});

    // Each row reads: name, desk, cells picked beforehand, steps, last effect, selection, map,
    // focus. The focus follows the gesture even when nothing is picked: a beeping click on slot 0
    // leaves it there. The exception is a press on the stack, where it stays on 7 wherever the
    // drag goes. A row whose name starts with "..." continues the row before it, on a new picker.
    const Scenario scenarios[] = {
        {"click a free cell adds it", two, {}, {click(2)}, Effect::selectionChanged(), cells({2}),
            u"##c..|..S..|.....|....."_s, 2},
        {"click a picked cell clears it", two, cells({2, 3}), {click(2)}, Effect::selectionChanged(),
            cells({3}), u"##.c.|..S..|.....|....."_s, 2},
        {"click a taken cell beeps", two, {}, {click(0)}, Effect::beep(), {}, u"##...|..S..|.....|....."_s,
            0},
        {"a drag previews its rectangle", two, {}, {press(2), drag(13)}, Effect::redraw(), {},
            u"##++.|..S+.|..++.|....."_s, 13},
        {"releasing the drag picks the rectangle", two, {}, {press(2), drag(13), release()},
            Effect::selectionChanged(), cells({2, 3, 8, 12, 13}), u"##cc.|..Sc.|..cc.|....."_s, 13},
        {"dragging back over the same cell changes nothing", two, {}, {press(2), drag(2)}, Effect::nothing(),
            {}, u"##+..|..S..|.....|....."_s, 2},
        {"a drag from a picked cell clears the whole rectangle", two, cells({2, 4, 9}), {press(2), drag(8)},
            Effect::redraw(), cells({2, 4, 9}), u"##-.c|..S.c|.....|....."_s, 8},
        {"... and its release keeps only what lies outside", two, cells({2, 4, 9}),
            {press(2), drag(8), release()}, Effect::selectionChanged(), cells({4, 9}),
            u"##..c|..S.c|.....|....."_s, 8},
        {"a drag over taken cells only beeps", two, cells({4}), {press(0), drag(1), release()},
            Effect::beep(), cells({4}), u"##..c|..S..|.....|....."_s, 1},
        {"press on the stack, off it and release elsewhere does nothing", two, cells({2}),
            {press(7), drag(2), release()}, Effect::nothing(), cells({2}), u"##c..|..S..|.....|....."_s, 7},
        {"press on the stack, off the grid and back onto it launches", two, cells({2}),
            {press(7), dragOff(7), drag(7), release()}, Effect::act(SpreadPickerAction::spread(cells({2}))),
            cells({2}), u"##c..|..S..|.....|....."_s, 7},
        {"off the grid the clamped stack cell does not count", two, cells({2}),
            {press(7), dragOff(7), release()}, Effect::nothing(), cells({2}), u"##c..|..S..|.....|....."_s,
            7},
        {"a click on the stack launches", two, cells({2, 3}), {click(7)},
            Effect::act(SpreadPickerAction::spread(cells({2, 3}))), cells({2, 3}),
            u"##cc.|..S..|.....|....."_s, 7},
        {"launching with nothing picked beeps", two, {}, {click(7)}, Effect::beep(), {},
            u"##...|..S..|.....|....."_s, 7},
        {"with 17 out a drag of six free cells adds the first two", seventeen, {}, {press(10), drag(17)},
            Effect::redraw(), {}, u"#####|##S##|++xxx|xxxxx"_s, 17},
        {"... which its release picks", seventeen, {}, {press(10), drag(17), release()},
            Effect::selectionChanged(), cells({10, 11}), u"#####|##S##|ccxxx|xxxxx"_s, 17},
        {"with 19 out every free cell has no room", nineteen, {}, {}, Effect::nothing(), {},
            u"#####|##S##|xxxxx|xxxxx"_s, std::nullopt},
        {"with 19 out a click beeps", nineteen, {}, {click(12)}, Effect::beep(), {},
            u"#####|##S##|xxxxx|xxxxx"_s, 12},
        {"bigger: column 4 has no room", bigger, {}, {click(4)}, Effect::beep(), {},
            u"#...x|..S.x|....x|....x"_s, 4},
        {"bigger: a drag across column 4 adds only columns 0-3", bigger, {}, {press(3), drag(9), release()},
            Effect::selectionChanged(), cells({3, 8}), u"#..cx|..Scx|....x|....x"_s, 9},
        {"the first arrow only shows the focus", two, {}, {key(right)}, Effect::redraw(), {},
            u"##...|..S..|.....|....."_s, 0},
        {"arrows move the focus and stop at the edge", two, {}, {key(right), key(left), key(left), key(down)},
            Effect::redraw(), {}, u"##...|..S..|.....|....."_s, 5},
        {"arrows stop at column 4", two, {},
            {key(right), key(right), key(right), key(right), key(right), key(right)}, Effect::redraw(), {},
            u"##...|..S..|.....|....."_s, 4},
        {"bigger: arrows stop at column 3", bigger, {},
            {key(right), key(right), key(right), key(right), key(right)}, Effect::redraw(), {},
            u"#...x|..S.x|....x|....x"_s, 3},
        {"bigger: an extension at the edge never reaches column 4", bigger, {},
            {key(right), key(right), key(right), key(right), key(shiftRight), key(shiftRight),
                key(shiftDown)},
            Effect::selectionChanged(), cells({3, 8}), u"#..cx|..Scx|....x|....x"_s, 8},
        {"down stops at row 3", two, {}, {key(down), key(down), key(down), key(down), key(down)},
            Effect::redraw(), {}, u"##...|..S..|.....|....."_s, 15},
        {"shift-arrows extend from the focus", two, {},
            {key(right), key(right), key(right), key(shiftRight), key(shiftDown)}, Effect::selectionChanged(),
            cells({2, 3, 8}), u"##cc.|..Sc.|.....|....."_s, 8},
        {"shrinking the extension gives its cells back, the base stays", two, cells({12}),
            {key(right), key(right), key(right), key(shiftRight), key(shiftRight), key(shiftLeft)},
            Effect::selectionChanged(), cells({2, 3, 12}), u"##cc.|..S..|..c..|....."_s, 3},
        {"back onto the anchor: only the anchor's own cell", two, {},
            {key(right), key(right), key(right), key(shiftRight), key(shiftLeft)}, Effect::selectionChanged(),
            cells({2}), u"##c..|..S..|.....|....."_s, 2},
        {"extending over taken cells changes nothing", two, {}, {key(down), key(shiftRight)},
            Effect::redraw(), {}, u"##...|..S..|.....|....."_s, 1},
        {"a plain arrow ends the extension", two, {},
            {key(right), key(right), key(right), key(shiftRight), key(right), key(shiftRight)},
            Effect::selectionChanged(), cells({2, 3, 4}), u"##ccc|..S..|.....|....."_s, 4},
        {"space acts on the focus", two, {},
            {key(right), key(right), key(right), key(right), key(Key::toggle())}, Effect::selectionChanged(),
            cells({3}), u"##.c.|..S..|.....|....."_s, 3},
        {"space with no focus acts on slot 0", stackFirst, cells({1}), {key(Key::toggle())},
            Effect::act(SpreadPickerAction::spread(cells({1}))), cells({1}), u"Sc...|.....|.....|....."_s, 0},
        {"return launches", two, cells({4}), {key(Key::launch())},
            Effect::act(SpreadPickerAction::spread(cells({4}))), cells({4}), u"##..c|..S..|.....|....."_s,
            std::nullopt},
        {"return with nothing picked beeps", two, {}, {key(Key::launch())}, Effect::beep(), {},
            u"##...|..S..|.....|....."_s, std::nullopt},
        {"escape closes", two, cells({4}), {key(Key::close())}, Effect::close(), cells({4}),
            u"##..c|..S..|.....|....."_s, std::nullopt},
        {"put back: the set's cells are shown", putBack, {}, {}, Effect::nothing(), cells({2, 3}),
            u"oocco|ooSoo|ooooo|ooooo"_s, std::nullopt},
        {"put back: a click on a cell beeps", putBack, {}, {click(4)}, Effect::beep(), cells({2, 3}),
            u"oocco|ooSoo|ooooo|ooooo"_s, 4},
        {"put back: a drag beeps", putBack, {}, {press(2), drag(9), release()}, Effect::beep(), cells({2, 3}),
            u"oocco|ooSoo|ooooo|ooooo"_s, 9},
        {"put back: shift-arrows move the focus only", putBack, {},
            {key(down), key(shiftRight), key(shiftRight)}, Effect::redraw(), cells({2, 3}),
            u"oocco|ooSoo|ooooo|ooooo"_s, 2},
        {"put back: return puts back", putBack, {}, {key(Key::launch())},
            Effect::act(SpreadPickerAction::putBack()), cells({2, 3}), u"oocco|ooSoo|ooooo|ooooo"_s,
            std::nullopt},
        {"put back: a click on the stack puts back", putBack, {}, {click(7)},
            Effect::act(SpreadPickerAction::putBack()), cells({2, 3}), u"oocco|ooSoo|ooooo|ooooo"_s, 7},
        {"put back: escape closes", putBack, {}, {key(Key::close())}, Effect::close(), cells({2, 3}),
            u"oocco|ooSoo|ooooo|ooooo"_s, std::nullopt},
    };

    // Every scenario gets a new picker, so rows don't depend on one another and can be added or
    // reordered freely.
    for (const Scenario& s : scenarios) {
        // Adds the row's name to any failure message inside the loop; without it, a failure
        // wouldn't tell which row it came from.
        SCOPED_TRACE(s.name);
        SpreadPicker picker(s.desk);
        // Assigning an empty start would wipe the set's cells out of a put-back picker and break
        // the rows that expect 2 and 3.
        if (!s.start.isEmpty())
            picker.selection = s.start;
        // A row without steps expects this value, as it then checks just the state a new picker
        // starts in.
        Effect last = Effect::nothing();
        for (const Op& op : s.ops)
            last = run(picker, op);
        EXPECT_EQ(last, s.last);
        EXPECT_EQ(picker.selection.bits, s.selection.bits);
        EXPECT_EQ(map(picker), s.looks);
        // Compares plain slot numbers, with an empty optional for "no focus shown", which is not
        // the same as a focus on slot 0.
        EXPECT_EQ(picker.focus ? std::optional(picker.focus->index) : std::nullopt, s.focus);
    }
}

// Sets selections directly instead of clicking, since the texts depend on the picker's state and
// not on how it got there.
TEST(SpreadPicker, ShownAndSpokenTexts)
{
    const Desk two = deskOut({at(0), at(1)});
    SpreadPicker none(two);
    SpreadPicker one(two);
    one.selection = cells({2});
    SpreadPicker three(two);
    three.selection = cells({2, 3, 4});
    // Left without a release on purpose: the selection is still empty, and the two cards in the
    // title come from the previewed cells 2 and 3.
    SpreadPicker dragging(two);
    dragging.press(Slot {2});
    dragging.drag(Slot {3}, true);
    SpreadPicker full(crowded(19));
    // The bigger grid has 4 x 4 = 16 cells, one of them for the stack, so its limit is 15 where
    // the standard one's is 19.
    SpreadPicker bigFull(deskWithOut(15, GridShape::bigger));

    // Holds pointers to the pickers above, which must outlive the table. A null launchHelp states
    // two things at once: no help is expected, and the picker is ready to launch.
    struct Case {
        const SpreadPicker* picker;
        const char16_t* buttonTitle;
        const char16_t* launchLabel;
        const char16_t* launchHelp;
    };
    const Case cases[] = {
        {&none, u"Spread", u"Spread", u"Select cells first"},
        {&one, u"Spread 1", u"Spread, 1 card", nullptr},
        {&three, u"Spread 3", u"Spread, 3 cards", nullptr},
        {&dragging, u"Spread 2", u"Spread, 2 cards", nullptr}, // counts the preview
        {&full, u"Spread", u"Spread", u"Select cells first"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.picker->buttonTitle(), QString::fromUtf16(c.buttonTitle));
        EXPECT_EQ(c.picker->launchLabel(), QString::fromUtf16(c.launchLabel));
        // The null case is turned into an empty optional by hand. Passing null to fromUtf16 would
        // give an empty string, which is not the same as having no help.
        EXPECT_EQ(c.picker->launchHelp(),
            c.launchHelp ? std::optional(QString::fromUtf16(c.launchHelp)) : std::nullopt);
        EXPECT_EQ(c.picker->isReady(), c.launchHelp == nullptr);
    }

    EXPECT_EQ(none.cellHelp(Slot {2}), u"Free: a new card goes here");
    EXPECT_EQ(one.cellHelp(Slot {2}), u"Free: a new card goes here"); // chosen while picking
    EXPECT_EQ(dragging.cellHelp(Slot {3}), u"Free: a new card goes here"); // adding
    EXPECT_EQ(none.cellHelp(Slot {0}), u"Has a card: no new card goes here");
    // Slot 12 holds no card; it is refused because the limit is reached, and the text names that
    // limit. Slot 19 below does the same with the bigger shape's 15.
    EXPECT_EQ(full.cellHelp(Slot {12}), u"No room: 19 cards is the most");
    EXPECT_EQ(bigFull.cellHelp(Slot {19}), u"No room: 15 cards is the most");

    // Labels count from 1 while slots count from 0: 7 = 1 x 5 + 2, so row index 1 and column index
    // 2 are spoken as row 2, column 3.
    EXPECT_EQ(SpreadPicker::cellLabel(Slot {7}), u"Row 2, column 3");
    EXPECT_EQ(SpreadPicker::cellLabel(Slot {0}), u"Row 1, column 1");
    EXPECT_EQ(SpreadPicker::cellLabel(Slot {19}), u"Row 4, column 5");
}

// Goes through the three outcomes for a waiting set: its cards can return, the stack stands in the
// way, or the card limit leaves no room. The last two give different launch help.
TEST(SpreadPicker, PutBackTexts)
{
    // Two cards come back.
    const SpreadPicker back(waitingSet(deskOut({at(0)}), {2, 3}));
    EXPECT_EQ(back.mode, SpreadPicker::Mode::putBack(false));
    EXPECT_EQ(back.comingBack, 2);
    EXPECT_EQ(back.count(), 2);
    EXPECT_TRUE(back.isReady());
    EXPECT_EQ(back.buttonTitle(), u"Put back 2");
    EXPECT_EQ(back.launchLabel(), u"Put back 2");
    EXPECT_EQ(back.launchHelp(), std::nullopt);
    // The stack's look carries the number of cards a launch would bring out. It is empty rather
    // than 0 when none would.
    EXPECT_EQ(back.look(Slot {7}), Look::stack(2));
    EXPECT_EQ(back.cellHelp(Slot {2}), u"In the set: it comes back");
    EXPECT_EQ(back.cellHelp(Slot {4}), u"Not in the set: can't be picked while a set waits");

    // The stack stands on the set's only cell.
    Desk blocked = waitingSet(deskOut({}), {0});
    // The move comes after the set was gathered, so the set's home remains cell 0 and the stack
    // now covers it. That is what turns the mode's flag to true.
    blocked.apply(commands::Move {Movable::stack(), at(0)});
    const SpreadPicker onIt(blocked);
    EXPECT_EQ(onIt.mode, SpreadPicker::Mode::putBack(true));
    EXPECT_EQ(onIt.stackCell, Slot {0});
    EXPECT_FALSE(onIt.isReady());
    EXPECT_EQ(onIt.buttonTitle(), u"Put back");
    EXPECT_EQ(onIt.look(Slot {0}), Look::stack(std::nullopt));
    EXPECT_EQ(onIt.launchHelp(), u"The stack is on this set's cell");
    // key() can change the picker, so it needs a copy that isn't const.
    SpreadPicker onItCopy = onIt;
    EXPECT_EQ(onItCopy.key(Key::launch()), Effect::beep());

    // No room: the desktop filled up while the set waited.
    Desk crowdedOut = waitingSet(crowded(9), {10, 11});
    // Nine cards are out already, and these ten bring the desk to the limit of 19. Each gets its
    // own id. They lie in cell 0, so cells 10 and 11 stay empty and the refusal comes from the
    // limit alone.
    QList<ReturningCard> more;
    for (int i = 0; i < 10; ++i)
        more.append(ReturningCard {CardID(u"late %1"_s.arg(i)), Note {}, CardColor::clay, freeAt(0.1, 0.1)});
    crowdedOut.apply(commands::Restore {more});
    const SpreadPicker noRoom(crowdedOut);
    // The flag stays false although nothing can return: it reports the stack being in the way, not
    // a lack of room. The cells that can't be filled are found in heldBack instead.
    EXPECT_EQ(noRoom.mode, SpreadPicker::Mode::putBack(false));
    EXPECT_EQ(noRoom.heldBack.bits, cells({10, 11}).bits);
    EXPECT_EQ(noRoom.launchHelp(), u"No room: 19 cards is the most");
    EXPECT_EQ(noRoom.look(Slot {10}), Look::of(Look::Case::outside));
    // Cells 10 and 12 both look outside, but their help differs: 10 belongs to the set and is held
    // back, 12 was not part of it.
    EXPECT_EQ(noRoom.cellHelp(Slot {10}), u"In the set, but there's no room for it: 19 cards is the most");
    EXPECT_EQ(noRoom.cellHelp(Slot {12}), u"Not in the set: can't be picked while a set waits");
}

// A refresh takes a picker made from the changed desk and merges it into the one in use. Picking
// goes on with whatever still fits; a change between picking and putting back replaces the
// selection.
TEST(SpreadPicker, RefreshKeepsASelectionInProgress)
{
    const Desk two = deskOut({at(0), at(1)});
    SpreadPicker picker(two);
    picker.selection = cells({10, 11, 12});
    picker.press(Slot {13});
    picker.drag(Slot {14}, true);
    // Copied before the refresh, to show afterwards that the unfinished drag came through
    // unchanged.
    const SpreadPicker::Gesture dragging = picker.gesture;

    // Cell 11 gets a card: it drops out, the focus and the drag stay.
    picker.refresh(SpreadPicker(deskOut({at(0), at(1), at(11)})));
    EXPECT_EQ(picker.selection.bits, cells({10, 12}).bits);
    EXPECT_EQ(picker.focus, Slot {14});
    EXPECT_EQ(picker.gesture, dragging);
    EXPECT_EQ(picker.room.count, 3);

    // Near the card limit only what still fits stays, in slot order.
    SpreadPicker nearFull(two);
    // Five cells are picked, then the desk changes to 16 cards. 19 - 16 = 3 more fit, so 10, 11
    // and 12 stay and 13 and 14 go.
    nearFull.selection = cells({10, 11, 12, 13, 14});
    nearFull.refresh(SpreadPicker(crowded(16)));
    EXPECT_EQ(nearFull.selection.bits, cells({10, 11, 12}).bits);

    // An extension keeps its anchor; its base is refitted.
    SpreadPicker extending(two);
    extending.selection = cells({10, 11});
    // The first arrow shows the focus on slot 0, the second moves it to 1, and the Shift arrow
    // extends from 1 to 2. Slot 1 is taken, so only 2 joins the base of 10 and 11.
    extending.key(Key::move(1, 0, false));
    extending.key(Key::move(1, 0, false));
    extending.key(Key::move(1, 0, true));
    // Stops the test here if no extension is running, as the comparisons after the refresh would
    // then say nothing about anchor and base.
    ASSERT_EQ(extending.gesture.which, SpreadPicker::Gesture::Case::extending);
    extending.refresh(SpreadPicker(deskOut({at(0), at(1), at(10)})));
    EXPECT_EQ(extending.gesture, SpreadPicker::Gesture::extending(Slot {1}, cells({11})));
    EXPECT_EQ(extending.selection.bits, cells({2, 11}).bits);

    // A set starts waiting: the put-back plan replaces everything and the gesture ends.
    SpreadPicker toPutBack(two);
    toPutBack.selection = cells({12});
    // Leaves a press unfinished with the focus on 13. The refresh must end the gesture, yet the
    // focus is expected to stay.
    toPutBack.press(Slot {13});
    const SpreadPicker waiting(waitingSet(two, {2, 3}));
    toPutBack.refresh(waiting);
    EXPECT_EQ(toPutBack.mode, waiting.mode);
    EXPECT_EQ(toPutBack.selection.bits, cells({2, 3}).bits);
    EXPECT_EQ(toPutBack.comingBack, 2);
    EXPECT_EQ(toPutBack.gesture, SpreadPicker::Gesture::idle());
    EXPECT_EQ(toPutBack.focus, Slot {13});

    // The set is cleared: back to picking, from nothing.
    toPutBack.refresh(SpreadPicker(two));
    // Neither the set's cells 2 and 3 nor the earlier pick of 12 come back once picking resumes.
    EXPECT_TRUE(toPutBack.mode.isPick());
    EXPECT_TRUE(toPutBack.selection.isEmpty());
    EXPECT_EQ(toPutBack.comingBack, 0);
    EXPECT_TRUE(toPutBack.heldBack.isEmpty());
}

TEST(SpreadPicker, MadeFromTheDesk)
{
    // Free points are placed by the cell they fall in: (0.5, 0.6) is column 2 of five and row 2 of
    // four, so slot 12, and (0.9, 0.9) is column 4, row 3, so slot 19.
    const SpreadPicker fresh(deskOut({at(0), freeAt(0.5, 0.6)}, GridShape::standard, freeAt(0.9, 0.9)));
    EXPECT_TRUE(fresh.mode.isPick());
    EXPECT_EQ(fresh.stackCell, Slot {19}); // the cell holding the stack's free point
    EXPECT_EQ(fresh.room.count, 2);
    // Three cells are taken though the count is 2, because the stack takes a cell without counting
    // as a card. The parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(fresh.room.taken, (QSet<Slot> {Slot {0}, Slot {12}, Slot {19}}));
    EXPECT_TRUE(fresh.selection.isEmpty());
    EXPECT_EQ(fresh.focus, std::nullopt);
    EXPECT_EQ(fresh.gesture, SpreadPicker::Gesture::idle());
    EXPECT_EQ(fresh.look(Slot {19}), Look::stack(std::nullopt));
}

// Shift turns an arrow into an extension, but makes Return, Enter, Space and Escape unrecognised.
TEST(SpreadPicker, KeysFromQtKeys)
{
    struct Case {
        int key;
        bool shift;
        // Empty means the picker has no use for the key.
        std::optional<Key> expected;
    };
    const Case cases[] = {
        {Qt::Key_Left, false, Key::move(-1, 0, false)},
        {Qt::Key_Left, true, Key::move(-1, 0, true)},
        {Qt::Key_Right, false, Key::move(1, 0, false)},
        {Qt::Key_Down, true, Key::move(0, 1, true)},
        {Qt::Key_Up, false, Key::move(0, -1, false)},
        {Qt::Key_Return, false, Key::launch()},
        {Qt::Key_Enter, false, Key::launch()},
        {Qt::Key_Space, false, Key::toggle()},
        {Qt::Key_Escape, false, Key::close()},
        {Qt::Key_Return, true, std::nullopt},
        {Qt::Key_Enter, true, std::nullopt},
        {Qt::Key_Space, true, std::nullopt},
        {Qt::Key_Escape, true, std::nullopt},
        {Qt::Key_A, false, std::nullopt},
        {Qt::Key_Tab, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Key::from(c.key, c.shift), c.expected) << c.key << " shift " << c.shift;
}

TEST(SpreadPicker, CellsFromSlots)
{
    // Slot 40 lies beyond the last cell, 19, and must be dropped. In the result, bit n stands for
    // slot n.
    const QList<Slot> slots = {Slot {0}, Slot {4}, Slot {19}, Slot {40}};
    EXPECT_EQ(SpreadCells::of(slots).bits, (1u << 0) | (1u << 4) | (1u << 19));
}

/*
 * Checks what a desk reports for its placed cards and its stack, and which cards come into sight
 * while the others are hidden. Each Faces test builds a Desk, in most cases changes it through
 * apply, then reads cardFaces for the placed cards and stackFace for the stack. The bool given to
 * both is the colour setting, which is combined with the desk's own ShowColors state. The
 * Visibility test hands each command to reveal together with what apply returned for it, so the
 * desk has to change first.
 */
#include "DeskFixture.h"

#include "model/Faces.h"

using namespace pinwick;
using namespace pinwick::fixture;

TEST(Faces, ColoursShowOnlyWhenTheSettingAndTheDeskAgree)
{
    Desk desk = makeDesk({{"a", slot(0)}}, {"s"});
    desk.apply(commands::SetColor {CardID("a"), CardColor::teal});
    desk.apply(commands::SetColor {CardID("s"), CardColor::plum});
    struct Case {
        bool setting, shown;
        ColorsLook look;
        std::optional<CardColor> a, s;
    };
    // The setting wins: with it off the look is off whatever the desk says. With it on, the desk's
    // own flag picks between hidden and shown, and only shown gives the faces their colours.
    const Case cases[] = {
        {false, true, ColorsLook::off, std::nullopt, std::nullopt},
        {false, false, ColorsLook::off, std::nullopt, std::nullopt},
        {true, false, ColorsLook::hidden, std::nullopt, std::nullopt},
        {true, true, ColorsLook::shown, CardColor::teal, CardColor::plum},
    };
    // One desk serves the four rows, so the colours set once above have to survive being hidden:
    // the last row still finds teal and plum.
    for (const Case& c : cases) {
        desk.apply(commands::ShowColors {c.shown});
        const QList<PlacedFace> faces = desk.cardFaces(c.setting);
        ASSERT_EQ(faces.size(), 1);
        EXPECT_EQ(faces[0].place, slot(0));
        EXPECT_EQ(faces[0].face.color, c.a);
        const StackFace stack = desk.stackFace(c.setting);
        EXPECT_EQ(stack.colors, c.look);
        EXPECT_EQ(stack.selected->color, c.s);
    }
}

TEST(Faces, StackRowsAndPages)
{
    NoteMap notes {{CardID("1"), titled(QStringLiteral("   "))},
        {CardID("2"), titled(QStringLiteral("Title\t"))},
        {CardID("3"), titled(QStringLiteral("\u3000Wide\u00A0 "))}, {CardID("4"), Note::blank()}};
    Desk desk(notes, SavedDesk {}, GridShape::standard, ColorDealer {});
    StackFace face = desk.stackFace(true);
    QStringList titles;
    for (const StackRow& row : face.stacked)
        titles << row.title;
    // Titles lose the white space at both ends, the wide U+3000 and the no-break U+00A0 included;
    // what is then empty shows as Untitled.
    EXPECT_EQ(titles, (QStringList {"Untitled", "Title", "Wide", "Untitled"}));
    EXPECT_EQ(face.selected->id, CardID("1"));
    EXPECT_FALSE(face.desktopFull);
    EXPECT_EQ(face.spreadButton, SpreadButton {SpreadButton::spread});

    // Going back from the first card reaches a page without a card, so selected is empty although
    // four cards are stacked.
    desk.apply(commands::FlipStack {Direction::previous});
    EXPECT_FALSE(desk.stackFace(true).selected);

    const StackFace empty = Desk().stackFace(true);
    EXPECT_TRUE(empty.stacked.isEmpty());
    EXPECT_FALSE(empty.selected);
    EXPECT_TRUE(makeDesk(filled(19), {}).stackFace(false).desktopFull);
}

TEST(Faces, SpreadMarks)
{
    Desk desk = makeDesk({{"a", slot(0)}}, {"s"});
    for (const PlacedFace& f : desk.cardFaces(true))
        EXPECT_FALSE(f.face.spreadMark);
    EXPECT_FALSE(desk.stackFace(true).selected->spreadMark);

    // The spread puts two faces after that of a, and apply returns the id of the first of them.
    const auto first = desk.apply(commands::SpreadOnto {SpreadCells {Slot {1}, Slot {2}}, at(0)});
    const QList<PlacedFace> faces = desk.cardFaces(true);
    ASSERT_EQ(faces.size(), 3);
    EXPECT_EQ(faces[0].face.spreadMark, SpreadMark::outside);
    EXPECT_EQ(faces[1].face.id, first);
    EXPECT_EQ(faces[1].face.spreadMark, SpreadMark::member);
    EXPECT_EQ(faces[2].face.spreadMark, SpreadMark::member);
    EXPECT_EQ(desk.stackFace(true).selected->spreadMark, SpreadMark::outside);
}

TEST(Visibility, RevealsWhatArrivesWhileHidden)
{
    Desk desk = makeDesk({}, {"a", "b"});
    Visibility visibility = Visibility::hideAll();
    const auto send = [&](const Command& command) { visibility.reveal(command, desk.apply(command), desk); };

    send(commands::New {at(0)});
    EXPECT_EQ(visibility.revealed, QSet<CardID> {CardID("2026-03-04 050600")});
    EXPECT_FALSE(visibility.stackCard);
    send(commands::Pop {});
    EXPECT_TRUE(visibility.revealed.contains(CardID("a")));
    send(commands::FlipStack {Direction::next});
    send(commands::AddFromTool {titled("t"), std::nullopt, at(1), Landing::top, false});
    // Neither the page turn nor this AddFromTool reveals anything: the set still holds the new
    // card and a.
    EXPECT_EQ(visibility.revealed.size(), 2);
    EXPECT_FALSE(visibility.stackCard);
    send(commands::ShowStacked {CardID("b")});
    EXPECT_TRUE(visibility.stackCard);

    // A new card on a full desktop shows only the stack's page.
    Desk full = makeDesk(filled(19), {});
    Visibility hidden = Visibility::hideAll();
    const commands::New command {at(0)};
    hidden.reveal(command, full.apply(command), full);
    EXPECT_TRUE(hidden.revealed.isEmpty());
    EXPECT_TRUE(hidden.stackCard);

    Visibility all = Visibility::all();
    all.reveal(command, CardID("x"), full);
    EXPECT_EQ(all, Visibility::all());
    EXPECT_TRUE(all.isAll());
    EXPECT_FALSE(Visibility::hideAll().isAll());
}

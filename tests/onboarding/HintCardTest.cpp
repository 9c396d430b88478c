/*
 * Checks the words, page number and footer of the tour's hint cards. A test wraps a desk in a
 * TourWorld and asks a Stop, made of a phase, a reading and whether the further text is open, for
 * the card it shows in that world. One phase can give different texts, because card() depends on
 * the stack, the reader's cards, the shortcut, the notes folder and the last event. Texts are
 * compared in their spoken form.
 */
#include "onboarding/HintCard.h"
#include "onboarding/TourFlow.h"
#include "onboarding/TourWorld.h"

#include "QtPrinters.h"
#include "TourFixtures.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

using P = TourPhase;
using E = TourEvent;
using Footer = PhaseScript::Footer;

// A missing line becomes a dash, so the tables can write an absent text as a plain string.
QString spoken(const std::optional<TourLine>& line)
{
    return line ? line->spoken() : u"-"_s;
}

} // namespace

// The texts whose words depend on the desk, the reader cards, the shortcut or the reading.
TEST(HintCard, TextsFollowTheWorld)
{
    // A has no place, so it is stacked; C and D lie on the desktop.
    const Desk showing = deskWith({{u"A"_s, std::nullopt}, {u"C"_s, at(0)}, {u"D"_s, at(1)}});
    Desk blank = showing;
    // The stack holds A alone, so one step forward reaches the blank page.
    blank.apply(commands::FlipStack {Direction::next});

    TourWorld plain = worldOf(showing);
    TourWorld onBlank = worldOf(blank);
    TourWorld popped = worldOf(showing);
    popped.readerCards.popped = id(u"C");
    TourWorld made = worldOf(showing);
    made.readerCards.made = id(u"D");
    TourWorld both = worldOf(showing);
    both.readerCards = ReaderCards {id(u"C"), id(u"D")};
    // The last false marks the shortcut as not claimed. Its name is still needed, as the text says
    // which one failed.
    TourWorld noShortcut = worldOf(showing, false, false, ShortcutReading {u"Ctrl+Alt+P"_s, false});

    struct Case {
        P phase;
        Reading reading;
        // Points to one of the worlds above, which outlive the table, so rows can share a world
        // without copying it.
        const TourWorld* world;
        const char16_t* title;
        const char16_t* body;
        const char16_t* more;
    };
    const Reading fresh = Reading::fresh();
    // Rows of one phase belong together. clickPop asks the reader to flip back when the blank page
    // shows, and afterPop changes when no popped card is recorded. stackCards speaks of one card
    // or of both. Without the shortcut, clickHide explains the failure and clickShow drops its
    // further text. For afterStack and follow the world stays the same and the reading picks the
    // words.
    const Case cases[] = {
        {P::stack, fresh, &plain, u"The stack holds your cards",
            u"You can stack any card here to stay organized", u"-"},
        {P::clickPop, fresh, &plain, u"Click the Pop button", u"It moves a free card onto the desktop.",
            u"-"},
        {P::clickPop, fresh, &onBlank, u"Click the Pop button",
            u"Flip back to your card, or type on this page again.", u"-"},
        {P::afterPop, fresh, &popped, u"Your card is on the desktop",
            u"Keep typing in it, or drag it anywhere.", u"-"},
        {P::afterPop, fresh, &plain, u"A blank page ends the stack",
            u"Type on it to add a card; Pop this card out on a stacked card pops it out.",
            u"Flip past the last stacked card to reach it. Pop this card out needs a free spot on the "
            u"desktop."},
        {P::clickNew, fresh, &plain, u"Click New on the stack", u"-", u"-"},
        {P::typeIn, fresh, &made, u"Try typing something", u"-", u"-"},
        {P::typeIn, fresh, &plain, u"Each New makes one card", u"It appears on the desktop, ready to type.",
            u"-"},
        {P::clickHide, fresh, &plain, u"Click Hide all to hide every card",
            u"Or press Ctrl+Alt+P from any app.", u"-"},
        {P::clickHide, fresh, &noShortcut, u"Click Hide all to hide every card",
            u"Couldn't claim Ctrl+Alt+P; choose a shortcut in Settings.", u"-"},
        {P::clickShow, fresh, &plain, u"Click Show all to bring them back",
            u"Nothing was deleted; the cards are only hidden.", u"Ctrl+Alt+P brings them back too."},
        {P::clickShow, fresh, &noShortcut, u"Click Show all to bring them back",
            u"Nothing was deleted; the cards are only hidden.", u"-"},
        {P::stackCards, fresh, &both, u"Stack both cards",
            u"Click Return to stack on each to return it to the stack.",
            u"Their buttons appear on hover. Delete this card deletes a card instead, after asking."},
        {P::stackCards, fresh, &made, u"Stack your card",
            u"Click Return to stack on your card to return it to the stack.",
            u"Its buttons appear on hover. Delete this card deletes the card instead, after asking."},
        {P::flipCards, Reading::after(E::returned), &plain, u"Flip cards at the stack's edges",
            u"Or press \u2190 or \u2192 to flip, when the cursor isn't in the card's text.", u"-"},
        {P::afterStack, Reading::after(E::deleted), &plain, u"Your card is deleted",
            u"Cards you return instead stay in the stack.", u"Flip through them at the stack's edges."},
        {P::afterStack, Reading::after(E::returned), &plain, u"Done with a card? Stack it",
            u"Click Return to stack on a card to put it back in the stack.",
            u"Its buttons appear on hover. Delete this card deletes the card instead, after asking."},
        {P::follow, fresh, &plain, u"Your cards follow you",
            u"Switch to another workspace, and the stack comes along.",
            u"Click another app and the cards go behind it. Click any card and they all come forward."},
        {P::follow, Reading::reacted(E::space), &plain, u"Still here on this workspace",
            u"The stack came along. Switch back whenever you like.", u"-"},
        {P::follow, Reading::reacted(E::appFront), &plain, u"Click any card to come forward",
            u"Another app is in front now, so the cards are behind it.",
            u"Click any card or the stack and they all come forward."},
        {P::follow, Reading::reacted(E::cardsFront), &plain, u"Back in front",
            u"Clicking any card brings all of them forward.", u"-"},
        {P::done, fresh, &plain, u"Done: more under Settings and quit",
            u"Replay the tour, or open Lessons for Spread, Manage Cards and Make Document.",
            u"Pinwick has no taskbar button. Your notes are files in ~/Documents/Pinwick, and this button "
            u"opens the folder."},
    };
    for (const Case& c : cases) {
        // The false folds the further text, yet more still carries it: folding affects moreShown,
        // not the text.
        const HintCard card = Stop {c.phase, c.reading, false}.card(*c.world);
        // Several rows share a phase, so this number narrows a failure to a group and the strings
        // tell the row.
        SCOPED_TRACE(int(c.phase));
        EXPECT_EQ(card.title.spoken(), QString::fromUtf16(c.title));
        EXPECT_EQ(spoken(card.body), QString::fromUtf16(c.body));
        EXPECT_EQ(spoken(card.more), QString::fromUtf16(c.more));
    }
}

// The last page names the notes folder where the user's folders put it, as the welcome window does.
TEST(HintCard, TheLastPageNamesTheDocumentsFolderOfTheUsersFolders)
{
    const TestEnvironment& env = environment();
    const QString documents = env.home + u"/Dokumente"_s;
    QFile dirs(env.configHome + u"/user-dirs.dirs"_s);
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // $HOME stays literal in the file and is expanded when it is read. The card then shortens the
    // home to ~ again, which gives ~/Dokumente/Pinwick.
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // Closing flushes QFile's buffer; without it the lookup below could miss the entry.
    dirs.close();
    ASSERT_TRUE(QDir().mkpath(documents));

    const HintCard card
        = Stop {P::done, Reading::fresh(), false}.card(worldOf(deskWith({{u"A"_s, std::nullopt}})));
    EXPECT_EQ(spoken(card.more),
        u"Pinwick has no taskbar button. Your notes are files in ~/Dokumente/Pinwick, and this button "
        u"opens the folder."_s);
}

// A desk on another folder (-TesselFolder) names its own folder, with ~ only for a folder in the home.
TEST(HintCard, TheLastPageNamesTheDesksOwnFolder)
{
    const QString home = environment().home;
    struct Case {
        QString folder;
        QString shown;
    };
    // The home part is cut to ~, and a folder elsewhere is shown in full. Neither gets /Pinwick
    // appended, unlike the one found through the Documents folder.
    const Case cases[] = {
        {home + u"/scratch/desk"_s, u"~/scratch/desk"_s},
        {u"/srv/team notes"_s, u"/srv/team notes"_s},
    };
    for (const Case& c : cases) {
        TourWorld world = worldOf(deskWith({{u"A"_s, std::nullopt}}));
        // Set after worldOf, so nothing but the folder differs between the two cases.
        world.notesFolder = c.folder;
        const HintCard card = Stop {P::done, Reading::fresh(), false}.card(world);
        EXPECT_EQ(spoken(card.more),
            u"Pinwick has no taskbar button. Your notes are files in "_s + c.shown
                + u", and this button opens the folder."_s);
    }
}

TEST(HintCard, PagesAndFooters)
{
    const TourWorld world = worldOf(deskWith({{u"A"_s, std::nullopt}}));
    struct Case {
        P phase;
        int page;
        Footer footer;
    };
    // Phases can share a page: typeOnBlank and afterPop are both page 2, but the first waits for
    // the reader to act and so offers no Next. The last page has the finishing button in its
    // place.
    const Case cases[] = {
        {P::stack, 1, Footer::backAndNext},
        {P::typeOnBlank, 2, Footer::backOnly},
        {P::afterPop, 2, Footer::backAndNext},
        {P::stackCards, 5, Footer::backOnly},
        {P::arrangeEmpty, 6, Footer::backAndNext},
        {P::done, 8, Footer::backAndStartUsing},
    };
    for (const Case& c : cases) {
        const HintCard card = Stop {c.phase, Reading::fresh(), true}.card(world);
        EXPECT_EQ(card.page, c.page);
        EXPECT_EQ(card.pageCount, 8);
        EXPECT_EQ(card.footer, c.footer);
    }
    // The more text shows unfolded only when there is one.
    EXPECT_TRUE((Stop {P::done, Reading::fresh(), true}.card(world).moreShown));
    // This phase has no further text, so the request to unfold is dropped.
    EXPECT_FALSE((Stop {P::stack, Reading::fresh(), true}.card(world).moreShown));
    // Here the text exists but wasn't asked for, so moreShown needs both.
    EXPECT_FALSE((Stop {P::done, Reading::fresh(), false}.card(world).moreShown));
}

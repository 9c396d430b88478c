/*
 * Checks how a hint card is laid out and drawn, and what its buttons send. plan() computes the
 * rectangles and the height of a card at a given width, and show() puts the card into the view's
 * widgets, so some tests read the plan and others the widgets. Clicks leave through the onInput
 * callback, and the tests collect them in a list. The overlay tests check rings and notches as
 * plain geometry and painted pixels.
 */
#include "onboarding/HintPanel.h"

#include "card/ActionButton.h"
#include "onboarding/GuideOverlay.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

using Footer = PhaseScript::Footer;

// moreShown is copied as given, even when there is no further text. Title and body are fixed, so
// two plans differ only by page, footer or folding.
HintCard cardOf(int page, Footer footer, bool more = false, bool moreShown = false)
{
    HintCard card;
    card.page = page;
    card.pageCount = 8;
    card.title = TourLine(u"A title");
    card.body = TourLine(u"A body that says what to do.");
    if (more)
        card.more = TourLine(u"The rest of the page.");
    card.moreShown = moreShown;
    card.footer = footer;
    return card;
}

// A hint view laid out at a width as the panel lays it out.
struct Shown {
    HintView view;
    explicit Shown(const HintCard& card, int width = 370)
    {
        // The height comes from plan() at this same width, so the view has just the room its card
        // needs.
        view.resize(width, int(HintView::plan(card, width).height));
        view.show(card);
    }
};

} // namespace

TEST(HintView, TheLastPageHasOnlyBackAndTheFinishingButton)
{
    Shown shown(cardOf(8, Footer::backAndStartUsing));
    HintView& v = shown.view;
    // isHidden() tells whether the widget itself was hidden, while isVisible() would also depend
    // on its window being on the screen.
    EXPECT_TRUE(v.skip()->isHidden());
    EXPECT_TRUE(v.next()->isHidden());
    EXPECT_FALSE(v.startUsing()->isHidden());
    EXPECT_GE(v.startUsing()->width(), 160);
    // QRect::right() is the last pixel inside, so + 1 gives the true edge, 370 - 22 = 348.
    EXPECT_EQ(v.startUsing()->geometry().right() + 1, 370 - 22);
    EXPECT_EQ(v.startUsing()->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_TRUE(v.next()->shortcut().isEmpty());
    EXPECT_EQ(v.progress()->spoken(), u"8 of 8"_s);
    // Without the skip link the bar may reach the row's end, at most 150 wide.
    EXPECT_EQ(v.bar()->width(), 150);

    // On the narrowest panel the two buttons still stand apart.
    Shown narrow(cardOf(8, Footer::backAndStartUsing), 240);
    EXPECT_FALSE(narrow.view.startUsing()->geometry().intersects(narrow.view.back()->geometry()));
    EXPECT_EQ(narrow.view.startUsing()->geometry().right() + 1, 240 - 22);
}

TEST(HintView, AWaitingPhaseShowsYourTurnAndPushesTheTitleDown)
{
    const HintView::Plan waiting = HintView::plan(cardOf(3, Footer::backOnly), 370);
    const HintView::Plan reading = HintView::plan(cardOf(3, Footer::backAndNext), 370);
    ASSERT_TRUE(waiting.parts.contains(HintView::Part::turn));
    EXPECT_FALSE(reading.parts.contains(HintView::Part::turn));
    // The turn line adds the same 19 to the title's top and to the height, so its room is added
    // once, above the title.
    EXPECT_EQ(
        waiting.parts.at(HintView::Part::title).top() - reading.parts.at(HintView::Part::title).top(), 19);
    EXPECT_EQ(waiting.height - reading.height, 19);

    Shown shown(cardOf(3, Footer::backOnly));
    EXPECT_FALSE(shown.view.turn()->isHidden());
    EXPECT_EQ(shown.view.turn()->spoken(), u"Your turn"_s);
    EXPECT_TRUE(shown.view.next()->isHidden());
    EXPECT_TRUE(shown.view.startUsing()->isHidden());
    EXPECT_FALSE(shown.view.back()->isHidden());
}

TEST(HintView, MoreTextOpensBelowTheBodyAndTheLinkTurnsToLess)
{
    const HintView::Plan folded = HintView::plan(cardOf(2, Footer::backAndNext, true), 370);
    const QRectF body = folded.parts.at(HintView::Part::body);
    EXPECT_EQ(folded.parts.at(HintView::Part::link).top(), body.bottom() + 6);
    EXPECT_FALSE(folded.parts.contains(HintView::Part::more));

    // The body's rectangle from the folded plan serves here too, because unfolding must not move
    // it. The further text takes the link's old place and pushes the link below itself.
    const HintView::Plan open = HintView::plan(cardOf(2, Footer::backAndNext, true, true), 370);
    const QRectF more = open.parts.at(HintView::Part::more);
    EXPECT_EQ(more.top(), body.bottom() + 6);
    EXPECT_EQ(open.parts.at(HintView::Part::link).top(), more.bottom() + 6);
    EXPECT_EQ(open.height, open.parts.at(HintView::Part::foot).top() + 30 + 19);

    Shown shown(cardOf(2, Footer::backAndNext, true, true));
    // The arrow is for the eye; the accessible name leaves it out, so a screen reader gets just
    // the word.
    EXPECT_EQ(shown.view.moreLink()->text(), u"Less ‹"_s);
    EXPECT_EQ(shown.view.moreLink()->accessibleName(), u"Less"_s);
    EXPECT_FALSE(shown.view.more()->isHidden());
    Shown folds(cardOf(2, Footer::backAndNext, true));
    EXPECT_EQ(folds.view.moreLink()->text(), u"More ›"_s);
    EXPECT_TRUE(folds.view.more()->isHidden());
}

TEST(HintView, ButtonsSendTheirInputsAndAnIdenticalCardChangesNothing)
{
    Shown shown(cardOf(2, Footer::backAndNext, true));
    QList<TourInput> sent;
    shown.view.onInput = [&](TourInput input) { sent.append(input); };
    // Nothing here answers the inputs, so the view keeps its card through all four clicks.
    for (ActionButton* b : {shown.view.skip(), shown.view.moreLink(), shown.view.back(), shown.view.next()})
        b->click();
    EXPECT_EQ(sent,
        (QList<TourInput> {TourInput::skip(), TourInput::more(), TourInput::back(), TourInput::next()}));

    // Compares the address of the title's document, not its words, since setting equal words again
    // could go unnoticed.
    const QTextDocument* title = shown.view.title()->text();
    shown.view.show(cardOf(2, Footer::backAndNext, true));
    EXPECT_EQ(shown.view.title()->text(), title);
}

TEST(ProgressBar, SegmentsShareTheWidthWithThreePointGaps)
{
    // Eight segments have seven gaps of 3, so each is (150 - 21) / 8 = 16.125 wide and the second
    // starts at 16.125 + 3 = 19.125.
    const QList<QRectF> parts = ProgressBar::segments(150, 4, 8);
    ASSERT_EQ(parts.size(), 8);
    EXPECT_DOUBLE_EQ(parts[0].width(), 16.125);
    EXPECT_DOUBLE_EQ(parts[1].left(), 19.125);
    EXPECT_DOUBLE_EQ(parts[7].right(), 150);
    // The gaps alone need 21, more than 20, so the list is empty instead of holding negative
    // widths.
    EXPECT_TRUE(ProgressBar::segments(20, 4, 8).isEmpty());
    EXPECT_TRUE(ProgressBar::segments(0, 4, 8).isEmpty());
}

TEST(HintView, ANarrowPanelLeavesTheBarNoRoom)
{
    Shown shown(cardOf(2, Footer::backAndNext), 150);
    EXPECT_EQ(shown.view.bar()->width(), 0);
    EXPECT_TRUE(shown.view.bar()->isHidden());
}

TEST(GuideOverlay, ReachCoversThePanelAndTheRingGlows)
{
    LocalPointing p;
    p.panel = QRectF(100, 100, 200, 150);
    p.rings = {{QRectF(400, 120, 28, 28), 9}};
    // The panel grows by 12 on each side, to 88 and 312 across and 88 and 262 down. The ring grows
    // by 25, so its right edge, 428 + 25 = 453, sets the width, while its top, 120 - 25 = 95,
    // stays inside the panel's reach.
    EXPECT_EQ(p.reach(), QRectF(88, 88, 428 + 25 - 88, 262 - 88));
    EXPECT_EQ(p.card(), QRectF(103, 103, 194, 144));
}

TEST(GuideOverlay, RingsAreDrawnAroundTheTargetButNeverOverTheCard)
{
    // A ring's shape for a window: the halo band and the line, open in the middle.
    const LocalPointing::Ring ring {QRectF(20, 20, 40, 30), 1};
    const QRegion shape = GuideArt::ringShape(ring);
    EXPECT_TRUE(shape.contains(QPoint(17, 35))); // in the halo band
    EXPECT_TRUE(shape.contains(QPoint(21, 35))); // on the line
    EXPECT_FALSE(shape.contains(QPoint(40, 35))); // inside the target

    // Drawn: the line shows in the accent colour, the inside stays clear.
    QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
    // A new QImage is uninitialised; from a transparent start, alpha above 0 shows what drawRing
    // painted.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        GuideArt::drawRing(painter, ring, true);
    }
    EXPECT_EQ(qAlpha(image.pixel(40, 35)), 0);
    EXPECT_EQ(qAlpha(image.pixel(21, 35)), 255);
    EXPECT_GT(qAlpha(image.pixel(10, 35)), 0); // the glow
}

TEST(GuideOverlay, TheNotchSitsOnTheEdgeFacingTheTarget)
{
    const QRectF card(100, 100, 200, 150);
    struct Case {
        // Where the card stands relative to the target, so the notch is on the opposite edge:
        // above puts it on the bottom edge, at 250, between 247 and 254.
        Side side;
        QPoint inside; // half of the diamond lies on the card
        QPoint outside; // and half beyond its facing edge
    } cases[] = {
        {Side::above, QPoint(130, 247), QPoint(130, 254)},
        {Side::below, QPoint(130, 103), QPoint(130, 96)},
        {Side::right, QPoint(103, 130), QPoint(96, 130)},
        {Side::left, QPoint(297, 130), QPoint(304, 130)},
    };
    for (const Case& c : cases) {
        // The 30 is measured along the edge from the card's left or top, 100 + 30 = 130.
        const QRegion shape = GuideArt::notchShape(Notch {c.side, 30}, card);
        EXPECT_TRUE(shape.contains(c.inside)) << int(c.side);
        EXPECT_TRUE(shape.contains(c.outside)) << int(c.side);
    }
}

TEST(HintPanel, ReturnPressesTheFinishingButtonWhenThePanelIsKey)
{
    HintPanel panel;
    QList<TourInput> sent;
    panel.hint()->onInput = [&](TourInput input) { sent.append(input); };
    const HintCard last = cardOf(8, Footer::backAndStartUsing);
    panel.resize(370, int(HintView::plan(last, 370).height));
    panel.hint()->show(last);
    panel.show();
    QApplication::setActiveWindow(&panel);
    // Qt matches a button's shortcut in the active window, so the key press must wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 1000));
    // Exactly one input: the key press must not finish the tour twice.
    EXPECT_EQ(sent, QList<TourInput> {TourInput::finish()});
    EXPECT_EQ(panel.windowTitle(), u"Pinwick tour"_s);
}

#include "editor/CardTextView.h"
#include "editor/EditorText.h"
#include "settings/TextSize.h"

#include "NotePrinters.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// Thousands of lines of every kind: levels, bold and italic runs, chips, done to-dos, numbered runs and
// a line long enough to be held in pieces.
Note longCard()
{
    Note note {u"Many lines {new}"_s, {}};
    for (int i = 0; i < 3'000; ++i) {
        const QString n = QString::number(i);
        switch (i % 6) {
        case 0:
            note.body.append(Line({LineKind::text(), {0}}, {{u"line "_s + n, Style::plain}}));
            break;
        case 1:
            note.body.append(Line({LineKind::bullet(), {0}}, {{u"bold "_s + n, Style::bold}}));
            break;
        case 2:
            note.body.append(Line({LineKind::bullet(), {1}},
                {{u"a "_s, Style::plain}, {u"slanted"_s, Style::italic}, {u" {pop} "_s + n, Style::plain}}));
            break;
        case 3:
            note.body.append(Line({LineKind::numbered(), {0}}, {{u"item "_s + n, Style::plain}}));
            break;
        case 4:
            note.body.append(Line({LineKind::numbered(), {0}}, {{u"next "_s + n, Style::plain}}));
            break;
        case 5:
            note.body.append(Line({LineKind::todo(i % 4 == 1), {0}}, {{u"to do "_s + n, Style::plain}}));
            break;
        }
    }
    note.body[1'500] = Line({LineKind::text(), {0}}, {{u"long words "_s.repeated(2'000), Style::plain}});
    return note;
}

// Where two notes first differ, for a readable failure of a card of thousands of lines.
std::string firstDifference(const Note& a, const Note& b)
{
    if (a.header != b.header)
        return "title: " + a.header.toStdString() + " / " + b.header.toStdString();
    for (qsizetype i = 0; i < std::min(a.body.size(), b.body.size()); ++i) {
        if (a.body[i] != b.body[i])
            return "line " + std::to_string(i) + ": " + testing::PrintToString(a.body[i]) + " / "
                + testing::PrintToString(b.body[i]);
    }
    return "lines: " + std::to_string(a.body.size()) + " / " + std::to_string(b.body.size());
}

// Runs the event loop until the card has taken in every line, key and look; a busy machine only makes
// it take longer, a fault that never ends it fails the test instead of hanging it.
testing::AssertionResult waitForWhole(CardTextView& view)
{
    const QDeadlineTimer deadline(120'000);
    while (view.isLoading() || view.hasWaitingKeys() || view.isRestyling()) {
        if (deadline.hasExpired())
            return testing::AssertionFailure()
                << "the card was not whole after two minutes: loading " << view.isLoading()
                << ", keys waiting " << view.hasWaitingKeys() << ", restyling " << view.isRestyling();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return testing::AssertionSuccess();
}

struct Fixture {
    CardTextView view;
    QList<Note> published;

    Fixture()
    {
        view.resize(320, 480);
        view.onChange = [this](const Note& note) { published.append(note); };
        view.QTextEdit::show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        view.setTitleDot(CardColor::teal);
        view.setCornerRoom(40, 20);
    }
};

} // namespace

// A long card shows its first lines at once and takes in the rest over the next turns. Whatever happens
// meanwhile (a key, a new look, another note), no line is lost or doubled, and nothing reaches the model
// that the user did not do.
TEST(LongCardLoadingTest, WhatHappensWhileTheRestComesInLosesNoLine)
{
    const Note card = longCard();
    Note untidy = card;
    untidy.body[10] = Line({LineKind::bullet(), {2}}, {{u"too deep"_s, Style::plain}});
    // To-dos only far below the first lines: the title gets the progress row's room once they are in.
    Note lateToDos {u"Late"_s, {}};
    for (int i = 0; i < 3'000; ++i)
        lateToDos.body.append(Line({i < 2'500 ? LineKind::text() : LineKind::todo(i % 2 == 0), {0}},
            {{u"line "_s + QString::number(i), Style::plain}}));
    Note other = card;
    other.header = u"Another"_s;
    other.body.removeLast();

    struct Case {
        const char* name;
        Note shown;
        std::function<void(Fixture&)> meanwhile;
        Note expected; // the note the document holds at the end
        bool publishes;
    };
    Note typedAtStart = card;
    typedAtStart.body[0] = Line({LineKind::text(), {0}}, {{u"Zline 0"_s, Style::plain}});
    Note typedAtEnd = card;
    typedAtEnd.body.last()
        = Line(card.body.last().shape(), {{card.body.last().text() + u"Q"_s, Style::plain}});
    Note bulleted = card;
    bulleted.body[0] = Line({LineKind::bullet(), {0}}, card.body[0].runs());
    Note unticked = card;
    unticked.body[5] = Line({LineKind::todo(false), {0}}, card.body[5].runs());
    const Case cases[] = {
        {"nothing", card, [](Fixture&) {}, card, false},
        {"a letter at the first line", card,
            [](Fixture& f) {
                QTextCursor caret = f.view.textCursor();
                caret.setPosition(f.view.positionOf({1, 0}));
                f.view.setTextCursor(caret);
                QTest::keyClicks(&f.view, u"Z"_s);
            },
            typedAtStart, true},
        {"Ctrl+End and a letter", card,
            [](Fixture& f) {
                QTest::keyClick(&f.view, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(&f.view, u"Q"_s);
            },
            typedAtEnd, true},
        // Another card takes its keys at once meanwhile; this one's wait for it, none lost.
        {"keys here and in another card", card,
            [](Fixture& f) {
                QTest::keyClick(&f.view, Qt::Key_End, Qt::ControlModifier);
                CardTextView other;
                other.show(Note {u"Other"_s, {}});
                QTest::keyClick(&other, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(&other, u"x"_s);
                // At once, whether or not this card is still taking in its lines (how far it got
                // depends on how busy the machine is).
                EXPECT_EQ(other.note().header, u"Otherx"_s);
                QTest::keyClicks(&f.view, u"Q"_s);
            },
            typedAtEnd, true},
        // The format bar and the pointer edit without a key.
        {"the list button", card,
            [](Fixture& f) {
                QTextCursor caret = f.view.textCursor();
                caret.setPosition(f.view.positionOf({1, 2}));
                f.view.setTextCursor(caret);
                f.view.toggleLineKind(LineKind::bullet());
            },
            bulleted, true},
        {"a checkbox click", card,
            [](Fixture& f) {
                const QList<CardTextView::Marker> markers = f.view.markersIn(0, f.view.viewport()->height());
                const auto box = std::find_if(markers.cbegin(), markers.cend(),
                    [](const CardTextView::Marker& m) { return m.line == 5; });
                ASSERT_NE(box, markers.cend());
                QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, box->hit.center().toPoint());
            },
            unticked, true},
        {"a new text size", card,
            [](Fixture& f) {
                TextSizes::setCurrent(TextSize::large);
                f.view.restyle();
                TextSizes::setCurrent(TextSize::standard);
                f.view.restyle();
            },
            card, false},
        {"another note", card, [&other](Fixture& f) { f.view.show(other); }, other, false},
        {"to-dos far below", lateToDos, [](Fixture&) {}, lateToDos, false},
        {"a note read back tidied", untidy, [](Fixture&) {}, Note {untidy.header, Note::tidied(untidy.body)},
            false},
    };
    // Keys wait for the rest of the card, however fast the machine takes it in.
    const qint64 budget = std::exchange(CardTextView::keyTakeInBudget, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.view.show(c.shown);
        ASSERT_TRUE(f.view.isLoading()) << "a card this long is taken in over several turns";
        EXPECT_LT(f.view.document()->blockCount(), c.shown.body.size());
        QApplication::processEvents();
        c.meanwhile(f);
        ASSERT_TRUE(waitForWhole(f.view));
        const Note held = EditorText::note(*f.view.document());
        EXPECT_TRUE(held == c.expected) << firstDifference(held, c.expected);
        if (c.publishes) {
            ASSERT_FALSE(f.published.isEmpty());
            EXPECT_TRUE(f.published.last() == c.expected) << firstDifference(f.published.last(), c.expected);
        } else {
            EXPECT_TRUE(f.published.isEmpty());
        }
        // Taken in with the look a full restyle gives: applying it again changes no block.
        int changes = 0;
        QObject::connect(
            f.view.document(), &QTextDocument::contentsChange, [&](int, int, int) { ++changes; });
        f.view.restyle();
        ASSERT_TRUE(waitForWhole(f.view));
        EXPECT_EQ(changes, 0);
    }
    CardTextView::keyTakeInBudget = budget;
}

// The markers drawn for a band far down a long list are those of the whole card: the numbering counts
// every line above the band.
TEST(LongCardLoadingTest, MarkersFarDownCountEveryLineAbove)
{
    Note list {u"Numbered"_s, {}};
    for (int i = 0; i < 3'000; ++i) {
        const LineShape shape
            = i % 10 == 9 ? LineShape {LineKind::bullet(), {1}} : LineShape {LineKind::numbered(), {0}};
        list.body.append(Line(shape, {{u"item "_s + QString::number(i), Style::plain}}));
    }
    Fixture f;
    f.view.show(list);
    ASSERT_TRUE(waitForWhole(f.view));
    const QList<CardTextView::Marker> all = f.view.markers();
    for (const qreal fraction : {0.1, 0.5, 0.97}) {
        SCOPED_TRACE(fraction);
        QScrollBar* bar = f.view.verticalScrollBar();
        bar->setValue(int(bar->maximum() * fraction));
        const QList<CardTextView::Marker> band = f.view.markersIn(0, f.view.viewport()->height());
        ASSERT_FALSE(band.isEmpty());
        for (const CardTextView::Marker& marker : band) {
            const auto same = std::find_if(all.cbegin(), all.cend(),
                [&](const CardTextView::Marker& m) { return m.line == marker.line; });
            ASSERT_NE(same, all.cend());
            EXPECT_EQ(same->label, marker.label) << marker.line;
            EXPECT_EQ(same->shape, marker.shape) << marker.line;
        }
    }
}

// Shown again (another program changed a line above), a card longer than its first lines keeps the caret
// where the user types, whether the next key comes before the rest of the card is in or after.
TEST(LongCardLoadingTest, TheCaretKeepsItsPlaceWhenTheCardIsShownAgain)
{
    Note card {u"Lines"_s, {}};
    for (int i = 0; i < 120; ++i)
        card.body.append(Line({LineKind::text(), {0}},
            {{QString::number(i % 10).repeated(40) + u"abcdefghij"_s.repeated(4), Style::plain}}));
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "the next key after the rest is in" : "the next key at once");
        Fixture f;
        f.view.show(card);
        ASSERT_TRUE(waitForWhole(f.view));
        QTextCursor caret = f.view.textCursor();
        caret.setPosition(f.view.positionOf({111, 40}));
        f.view.setTextCursor(caret);
        QTest::keyClicks(&f.view, u"A"_s);
        ASSERT_FALSE(f.published.isEmpty());
        Note outside = f.published.last();
        outside.body[4] = Line({LineKind::text(), {0}}, {{u"z"_s.repeated(80), Style::plain}});
        f.view.show(outside);
        ASSERT_TRUE(f.view.isLoading()) << "the card must be longer than its first lines";
        if (waits) {
            ASSERT_TRUE(waitForWhole(f.view));
        }
        QTest::keyClicks(&f.view, u"B"_s);
        ASSERT_TRUE(waitForWhole(f.view));
        EXPECT_EQ(f.view.note().body[110].text().mid(39, 4), u"0ABa"_s);
        EXPECT_EQ(f.view.note().body[4].text(), u"z"_s.repeated(80));
        EXPECT_EQ(f.view.spotAt(f.view.textCursor().position()), (CardTextView::Spot {111, 42}));
    }
}

// A new text size in a card of tens of thousands of lines: Qt lays it out anew a step per turn. The view
// stays on the line it showed, and once laid out every line has the new look.
TEST(LongCardLoadingTest, ANewTextSizeLaysALongCardOutAnewAndKeepsItsView)
{
    Note card {u"Lines"_s, {}};
    for (int i = 0; i < 30'000; ++i)
        card.body.append(Line({i % 3 ? LineKind::text() : LineKind::bullet(), {0}},
            {{u"line "_s + QString::number(i), i % 5 ? Style::plain : Style::bold}}));
    Fixture f;
    f.view.show(card);
    ASSERT_TRUE(waitForWhole(f.view));
    QAbstractTextDocumentLayout& before = *f.view.document()->documentLayout();
    const QTextBlock middle = f.view.document()->findBlockByNumber(15'000);
    f.view.verticalScrollBar()->setValue(int(before.blockBoundingRect(middle).top()));
    ASSERT_EQ(f.view.cursorForPosition(QPoint(0, 0)).block().blockNumber(), 15'000);

    TextSizes::setCurrent(TextSize::large);
    f.view.restyle();
    EXPECT_NEAR(f.view.cursorForPosition(QPoint(0, 0)).block().blockNumber(), 15'000, 1);
    ASSERT_TRUE(waitForWhole(f.view));
    QAbstractTextDocumentLayout& layout = *f.view.document()->documentLayout();
    const QSizeF size = layout.documentSize();
    const QTextBlock last = f.view.document()->lastBlock();
    EXPECT_NEAR(layout.blockBoundingRect(last).bottom(), size.height(), 40);
    EXPECT_EQ(last.charFormat().font().pixelSize(), EditorStyle::large().bodySize());
    EXPECT_TRUE(EditorText::note(*f.view.document()) == card);
    int changes = 0;
    QObject::connect(f.view.document(), &QTextDocument::contentsChange, [&](int, int, int) { ++changes; });
    f.view.restyle();
    EXPECT_EQ(changes, 0);
    TextSizes::setCurrent(TextSize::standard);
}

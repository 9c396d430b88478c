// Cards of a megabyte and more in shapes that cost Qt the most per byte, shown and drawn, beside the same
// megabyte in 80-character lines: 400k short lines, 333k bold runs in 80-character lines, and one line of
// 20 MB. Shown is until the card is drawn; whole is until the card has taken in every line and Qt has laid
// out every line, which they do over the turns of the event loop after the card shows.

#include "editor/CardTextView.h"
#include "settings/TextSize.h"
#include "support/Compare.h"
#include "support/OffscreenApplication.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <tuple>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

enum Shape { reference, shortLines, boldRuns, hugeLine };

Note card(Shape shape)
{
    const LineShape text {LineKind::text(), {0}};
    Note note {u"Long"_s, {}};
    switch (shape) {
    case reference:
        // 15 times "word " is 75 characters and "words" makes 80, so 12,500 lines come to
        // 1,000,000 characters.
        for (int i = 0; i < 12'500; ++i)
            note.body.append(Line(text, {{u"word "_s.repeated(15) + u"words"_s, Style::plain}}));
        break;
    case shortLines:
        for (int i = 0; i < 400'000; ++i)
            note.body.append(Line(text, {{u"x"_s, Style::plain}}));
        break;
    case boldRuns:
        for (int i = 0; i < 12'500; ++i) {
            QList<Run> runs;
            // 26 pairs of one bold and two plain characters make 78, and the closing xy fills the
            // line to 80, so line count and length match the reference and only the styling
            // differs.
            for (int k = 0; k < 26; ++k)
                runs.append({{u"x"_s, Style::bold}, {u"yy"_s, Style::plain}});
            runs.append({u"xy"_s, Style::plain});
            note.body.append(Line(text, runs));
        }
        break;
    case hugeLine:
        note.body.append(Line(text, {{u"word "_s.repeated(4'000'000), Style::plain}}));
        break;
    }
    return note;
}

enum Until { shown, whole };

// Times a new view for each iteration, from its construction to the point that until names; the
// note is built before the loop and stays out of the figure.
void show(benchmark::State& state, Shape shape, Until until)
{
    bench::ensureOffscreenApplication();
    const Note note = card(shape);
    for (auto _ : state) {
        CardTextView view;
        // With no scroll bar coming and going, the viewport keeps its width while the text grows
        // past its height.
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(280, 320);
        view.QTextEdit::show();
        view.show(note);
        // grab renders the widget at once, so the drawing is timed without waiting for a paint
        // event.
        benchmark::DoNotOptimize(view.grab());
        if (until == whole) {
            while (view.isLoading())
                QCoreApplication::processEvents();
            // Qt lays text out lazily; asking for the document's size makes it finish every line.
            benchmark::DoNotOptimize(view.document()->documentLayout()->documentSize());
        }
        // Clearing the long text falls in the pause. The view itself is destroyed at the end of
        // the loop body, when the clock runs again, and by then it has been given a blank note.
        state.PauseTiming();
        view.show(Note::blank());
        state.ResumeTiming();
    }
}

} // namespace

// Once each, the least disturbed of a few: these take seconds.
void settings(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", bench::least);
}
// The second argument becomes the name after show/ and the rest go to the function, so this one is
// reported as show/reference/iterations:1/repeats:3.
BENCHMARK_CAPTURE(show, reference, reference, shown)->Apply(settings);
BENCHMARK_CAPTURE(show, shortLines, shortLines, shown)->Apply(settings);
BENCHMARK_CAPTURE(show, boldRuns, boldRuns, shown)->Apply(settings);
BENCHMARK_CAPTURE(show, hugeLine, hugeLine, shown)->Apply(settings);
BENCHMARK_CAPTURE(show, referenceWhole, reference, whole)->Apply(settings);
BENCHMARK_CAPTURE(show, shortLinesWhole, shortLines, whole)->Apply(settings);
BENCHMARK_CAPTURE(show, boldRunsWhole, boldRuns, whole)->Apply(settings);

namespace {
// These must match the reported names to the letter: a change to Iterations or Repetitions in
// settings changes those names too, and a stale one prints as not measured.
const std::string ref = "show/reference/iterations:1/repeats:3";
const std::string refWhole = "show/referenceWhole/iterations:1/repeats:3";
const bool compared
    = bench::compare("card shown: 400k short lines (800 KB) vs 1 MB in 80-character lines",
          "show/shortLines/iterations:1/repeats:3", ref, bench::Figure::timePerIteration, "at most 3")
    && bench::compare("card shown: 333k bold runs (1 MB) vs 1 MB in 80-character lines",
        "show/boldRuns/iterations:1/repeats:3", ref, bench::Figure::timePerIteration, "at most 3")
    && bench::compare("card shown: one 20 MB line vs 1 MB in 80-character lines",
        "show/hugeLine/iterations:1/repeats:3", ref, bench::Figure::timePerIteration)
    && bench::compare("every line taken in and laid out: 400k short lines vs 1 MB in 80-character lines",
        "show/shortLinesWhole/iterations:1/repeats:3", refWhole, bench::Figure::timePerIteration)
    && bench::compare("every line taken in and laid out: 333k bold runs vs 1 MB in 80-character lines",
        "show/boldRunsWhole/iterations:1/repeats:3", refWhole, bench::Figure::timePerIteration);
} // namespace

// MARK: - Turns while a long card comes in

namespace {

// An AI tool's longest card: 499,500 short lines, just under the file limit.
Note manyLines()
{
    const LineShape text {LineKind::text(), {0}};
    Note note {u"Many"_s, {}};
    note.body.reserve(499'500);
    for (int i = 0; i < 499'500; ++i)
        note.body.append(Line(text, {{QString::number(i % 1000), Style::plain}}));
    return note;
}

// Both cards are built on the first call and kept, so later runs reuse them. Any shape but
// reference gives the 499,500-line card, so shortLines here does not mean the 400,000 lines of
// card().
const Note& cardOf(Shape shape)
{
    static const Note reference = card(Shape::reference);
    static const Note many = manyLines();
    return shape == Shape::reference ? reference : many;
}

// The two ending in After act on a card that is already whole; the others act while its lines may
// still be coming in.
enum Action { click, ctrlEnd, selectAll, undo, biggerText, hideShow, biggerTextAfter, letterAfter };

void key(CardTextView& view, Qt::Key k, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
{
    // sendEvent delivers before it returns, so the handler's work counts towards the turn that
    // called it.
    QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
    QCoreApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers, text);
    QCoreApplication::sendEvent(&view, &release);
}

// The longest turn of the event loop from the action until its effect shows and the card is whole: what
// the desk waits for at most while the user acts on the card.
void turns(benchmark::State& state, Shape shape, Action action)
{
    bench::ensureOffscreenApplication();
    const Note& note = cardOf(shape);
    for (auto _ : state) {
        CardTextView view;
        view.resize(280, 320);
        view.QTextEdit::show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        Note published = view.note();
        view.onChange = [&](const Note& n) { published = n; };
        view.show(note);
        if (action == biggerTextAfter || action == letterAfter) {
            while (view.isLoading())
                QCoreApplication::processEvents();
        }
        // Events already pending are handled before the clock starts, so that they do not count
        // towards the action.
        QCoreApplication::processEvents();
        std::function<void()> act;
        std::function<bool()> done = [&] { return true; };
        switch (action) {
        case click:
            // Mouse events go to the viewport, where a scroll area such as QTextEdit receives
            // them; keys go to the view itself.
            act = [&] {
                const QPoint point(100, 200);
                QMouseEvent press(QEvent::MouseButtonPress, point, view.viewport()->mapToGlobal(point),
                    Qt::LeftButton, Qt::LeftButton, {});
                QCoreApplication::sendEvent(view.viewport(), &press);
                QMouseEvent release(QEvent::MouseButtonRelease, point, view.viewport()->mapToGlobal(point),
                    Qt::LeftButton, Qt::NoButton, {});
                QCoreApplication::sendEvent(view.viewport(), &release);
            };
            break;
        case letterAfter:
            act = [&] {
                QTextCursor caret = view.textCursor();
                caret.setPosition(view.positionOf({10, 1}));
                view.setTextCursor(caret);
                key(view, Qt::Key_Q, {}, u"q"_s);
            };
            // The letter is the only edit made here, so a difference from the loaded note shows
            // that it was published.
            done = [&] { return published != note; };
            break;
        case ctrlEnd:
            act = [&] {
                key(view, Qt::Key_End, Qt::ControlModifier);
                key(view, Qt::Key_Q, {}, u"q"_s);
            };
            // The reference ends in "words" and the long card in a digit, so a last line ending in
            // q can only come from the key. An empty body has no last line to ask for.
            done = [&] { return !published.body.isEmpty() && published.body.last().text().endsWith(u'q'); };
            break;
        case selectAll:
            act = [&] { key(view, Qt::Key_A, Qt::ControlModifier); };
            done = [&] {
                // characterCount includes the final block's separator, so the last position a
                // cursor can take is one less: three lines of one character count 6 and end at 5.
                return !view.isLoading()
                    && view.textCursor().selectionEnd() == view.document()->characterCount() - 1;
            };
            break;
        case undo:
            act = [&] { key(view, Qt::Key_Z, Qt::ControlModifier); };
            break;
        case biggerText:
        case biggerTextAfter:
            act = [&] {
                // The size is set outside the view and would outlast this run, so it is put back
                // to standard below.
                TextSizes::setCurrent(TextSize::large);
                view.restyle();
            };
            done = [&] { return !view.isRestyling(); };
            break;
        case hideShow:
            act = [&] {
                view.hide();
                view.QTextEdit::show();
                QApplication::setActiveWindow(&view);
                view.setFocus();
            };
            break;
        }
        // A copy of the action's own condition: calling done from its own replacement would
        // recurse without end.
        const auto whole = done;
        done = [&] { return whole() && !view.isLoading() && !view.hasWaitingKeys(); };
        QElapsedTimer turn;
        turn.start();
        act();
        // The action itself is the first turn: 4 ms for it and then turns of 2, 9 and 3 ms give 9.
        qint64 longest = turn.nsecsElapsed();
        // There is no time limit, so an action added here needs a condition that its effect makes
        // true.
        while (!done()) {
            // Restarted after done has been asked, so its checks, which can compare whole notes,
            // stay out of the figure.
            turn.restart();
            QCoreApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed());
        }
        // SetIterationTime takes seconds: 9,000,000 ns become 0.009 and are reported as 9 ms.
        state.SetIterationTime(double(longest) / 1e9);
        state.PauseTiming();
        TextSizes::setCurrent(TextSize::standard);
        view.show(Note::blank());
        state.ResumeTiming();
    }
}

} // namespace

void turnSettings(benchmark::internal::Benchmark* b)
{
    // Manual time makes the longest turn the reported figure instead of the length of the whole
    // iteration, and adds /manual_time to the name.
    b->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ComputeStatistics("min", bench::least);
}
BENCHMARK_CAPTURE(turns, referenceClick, reference, click)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, click, shortLines, click)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, referenceCtrlEnd, reference, ctrlEnd)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, ctrlEnd, shortLines, ctrlEnd)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, referenceSelectAll, reference, selectAll)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, selectAll, shortLines, selectAll)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, referenceUndo, reference, undo)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, undo, shortLines, undo)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, referenceBiggerText, reference, biggerText)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, biggerText, shortLines, biggerText)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, referenceHideShow, reference, hideShow)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, hideShow, shortLines, hideShow)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, referenceBiggerTextAfter, reference, biggerTextAfter)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, biggerTextAfter, shortLines, biggerTextAfter)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, referenceLetterAfter, reference, letterAfter)->Apply(turnSettings);
BENCHMARK_CAPTURE(turns, letterAfter, shortLines, letterAfter)->Apply(turnSettings);

namespace {
// For "click" this gives turns/click/iterations:1/repeats:3/manual_time, which must follow what
// turnSettings asks for.
std::string turnName(const char* name)
{
    return std::string("turns/") + name + "/iterations:1/repeats:3/manual_time";
}
bool compareTurns()
{
    // compare stands to the left of && below so that it runs, and queues its pair, whatever all
    // holds.
    bool all = true;
    // No goal is passed, so these ratios are printed but not gathered.
    for (const auto& [label, subject, reference] :
        std::initializer_list<std::tuple<const char*, const char*, const char*>> {
            {"longest turn: a click while 499,500 lines come in vs 1 MB in 80-character lines", "click",
                "referenceClick"},
            {"longest turn: Ctrl+End and a letter while 499,500 lines come in vs 1 MB", "ctrlEnd",
                "referenceCtrlEnd"},
            {"longest turn: Ctrl+A while 499,500 lines come in vs 1 MB", "selectAll", "referenceSelectAll"},
            {"longest turn: Undo while 499,500 lines come in vs 1 MB", "undo", "referenceUndo"},
            {"longest turn: a bigger text size while 499,500 lines come in vs 1 MB", "biggerText",
                "referenceBiggerText"},
            {"longest turn: the card hidden and shown while 499,500 lines come in vs 1 MB", "hideShow",
                "referenceHideShow"},
            {"longest turn: a bigger text size once 499,500 lines are in vs 1 MB", "biggerTextAfter",
                "referenceBiggerTextAfter"},
            {"longest turn: a letter typed in line 10 once 499,500 lines are in vs 1 MB", "letterAfter",
                "referenceLetterAfter"},
        })
        all = bench::compare(label, turnName(subject), turnName(reference), bench::Figure::timePerIteration)
            && all;
    return all;
}
const bool turnsCompared = compareTurns();
} // namespace

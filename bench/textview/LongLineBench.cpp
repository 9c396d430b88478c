// A card of 1 MB shown and drawn, and a letter typed into it: one unbroken line and one line of words
// beside the same megabyte in 80-character lines, which Qt lays out line by line. And the unbroken line
// joined to the title beside a letter typed in it, until the key is drawn and until all of the line has
// the title's look; and a letter typed in a title of 1 MB.

#include "editor/CardTextView.h"
#include "support/Compare.h"
#include "support/OffscreenApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

enum Shape { unbroken, words, lines, title };

Note card(Shape shape, qsizetype bytes)
{
    const LineShape text {LineKind::text(), {0}};
    Note note {u"Long"_s, {}};
    switch (shape) {
    case unbroken:
        note.body.append(Line(text, {{QString(bytes, u'x'), Style::plain}}));
        break;
    case words:
        note.body.append(Line(text, {{u"word "_s.repeated(bytes / 5 - 1) + u"words"_s, Style::plain}}));
        break;
    case lines:
        for (qsizetype done = 0; done < bytes; done += 80)
            note.body.append(Line(text, {{u"word "_s.repeated(15) + u"words"_s, Style::plain}}));
        break;
    case title:
        note.header = QString(bytes, u'x');
        note.body.append(Line(text, {{u"after"_s, Style::plain}}));
        break;
    }
    return note;
}

constexpr qsizetype megabyte = 1'000'000;

// A card's text view at a card's size; like a card's, its own scroll bar stays off (a card draws its own).
void makeCardSized(CardTextView& view)
{
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(280, 320);
    view.QTextEdit::show();
}

// The note shown and drawn.
void shown(benchmark::State& state, Shape shape)
{
    bench::ensureOffscreenApplication();
    const Note note = card(shape, megabyte);
    for (auto _ : state) {
        CardTextView view;
        makeCardSized(view);
        view.show(note);
        benchmark::DoNotOptimize(view.grab());
    }
}

// One letter typed in the middle of the long line (or of the middle line), and taken back.
void typed(benchmark::State& state, Shape shape)
{
    bench::ensureOffscreenApplication();
    CardTextView view;
    makeCardSized(view);
    view.show(card(shape, megabyte));
    QTextDocument& doc = *view.document();
    const QTextBlock block = doc.findBlockByNumber(shape == lines ? doc.blockCount() / 2
            : shape == title                                      ? 0
                                                                  : 1);
    QTextCursor caret = view.textCursor();
    caret.setPosition(block.position() + block.length() / 2);
    view.setTextCursor(caret);
    view.ensureCursorVisible();
    for (auto _ : state) {
        QTest::keyClick(&view, Qt::Key_A);
        benchmark::DoNotOptimize(view.grab());
        QTest::keyClick(&view, Qt::Key_Backspace);
        benchmark::DoNotOptimize(view.grab());
    }
}

// The long line, the card's first, joined to the title with Backspace at its start; the card is shown
// again between the runs, outside the time. The key drawn, or also the rest of the line given the
// title's look, which the card does over the next turns of the event loop.
enum Until { drawn, restyled };
void joined(benchmark::State& state, Shape shape, Until until)
{
    bench::ensureOffscreenApplication();
    CardTextView view;
    makeCardSized(view);
    const Note note = card(shape, megabyte);
    for (auto _ : state) {
        state.PauseTiming();
        view.show(Note::blank());
        view.show(note);
        QTextCursor caret = view.textCursor();
        caret.setPosition(view.positionOf({1, 0}));
        view.setTextCursor(caret);
        benchmark::DoNotOptimize(view.grab());
        state.ResumeTiming();
        QTest::keyClick(&view, Qt::Key_Backspace);
        benchmark::DoNotOptimize(view.grab());
        if (until == restyled) {
            while (view.isRestyling())
                QApplication::processEvents();
            benchmark::DoNotOptimize(view.grab());
        }
    }
}

} // namespace

// Repeated, the least disturbed run kept: the machine may be busy with other work while this runs.
void settings(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ComputeStatistics("min", bench::least);
}
BENCHMARK_CAPTURE(shown, unbroken, unbroken)->Apply(settings);
BENCHMARK_CAPTURE(shown, words, words)->Apply(settings);
BENCHMARK_CAPTURE(shown, lines, lines)->Apply(settings);
BENCHMARK_CAPTURE(typed, unbroken, unbroken)->Apply(settings);
BENCHMARK_CAPTURE(typed, words, words)->Apply(settings);
BENCHMARK_CAPTURE(typed, lines, lines)->Apply(settings);
BENCHMARK_CAPTURE(typed, title, title)->Apply(settings);
BENCHMARK_CAPTURE(joined, unbroken, unbroken, drawn)->Apply(settings);
BENCHMARK_CAPTURE(joined, restyled, unbroken, restyled)->Apply(settings);
BENCHMARK_CAPTURE(joined, words, words, drawn)->Apply(settings);

namespace {
const bool compared = bench::compare("1 MB card shown: one unbroken line vs 80-character lines",
                          "shown/unbroken/iterations:2/repeats:3", "shown/lines/iterations:2/repeats:3",
                          bench::Figure::timePerIteration, "at most 3")
    && bench::compare("1 MB card shown: one line of words vs 80-character lines",
        "shown/words/iterations:2/repeats:3", "shown/lines/iterations:2/repeats:3",
        bench::Figure::timePerIteration, "at most 3")
    && bench::compare("letter typed and erased, 1 MB unbroken line vs 80-character lines",
        "typed/unbroken/iterations:2/repeats:3", "typed/lines/iterations:2/repeats:3",
        bench::Figure::timePerIteration, "at most 3")
    && bench::compare("letter typed and erased, 1 MB line of words vs 80-character lines",
        "typed/words/iterations:2/repeats:3", "typed/lines/iterations:2/repeats:3",
        bench::Figure::timePerIteration, "at most 3")
    && bench::compare("1 MB unbroken first line joined to the title vs a letter typed and erased in it",
        "joined/unbroken/iterations:2/repeats:3", "typed/unbroken/iterations:2/repeats:3",
        bench::Figure::timePerIteration, "about 1")
    && bench::compare("1 MB first line of words joined to the title vs a letter typed and erased in it",
        "joined/words/iterations:2/repeats:3", "typed/words/iterations:2/repeats:3",
        bench::Figure::timePerIteration, "about 1")
    && bench::compare("the same join until all of the line has the title's look vs the card shown",
        "joined/restyled/iterations:2/repeats:3", "shown/unbroken/iterations:2/repeats:3",
        bench::Figure::timePerIteration, "at most 1")
    && bench::compare("letter typed and erased, 1 MB unbroken title vs 1 MB unbroken first line",
        "typed/title/iterations:2/repeats:3", "typed/unbroken/iterations:2/repeats:3",
        bench::Figure::timePerIteration, "about 1");
} // namespace

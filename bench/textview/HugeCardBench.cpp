// Cards of a megabyte and more in shapes that cost Qt the most per byte, shown and drawn, beside the same
// megabyte in 80-character lines: 400k short lines, 333k bold runs in 80-character lines, and one line of
// 20 MB. Shown is until the card is drawn; whole is until the card has taken in every line and Qt has laid
// out every line, which they do over the turns of the event loop after the card shows.

#include "editor/CardTextView.h"
#include "support/Compare.h"
#include "support/OffscreenApplication.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPixmap>
#include <QTextDocument>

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

void show(benchmark::State& state, Shape shape, Until until)
{
    bench::ensureOffscreenApplication();
    const Note note = card(shape);
    for (auto _ : state) {
        CardTextView view;
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(280, 320);
        view.QTextEdit::show();
        view.show(note);
        benchmark::DoNotOptimize(view.grab());
        if (until == whole) {
            while (view.isLoading())
                QCoreApplication::processEvents();
            benchmark::DoNotOptimize(view.document()->documentLayout()->documentSize());
        }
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
BENCHMARK_CAPTURE(show, reference, reference, shown)->Apply(settings);
BENCHMARK_CAPTURE(show, shortLines, shortLines, shown)->Apply(settings);
BENCHMARK_CAPTURE(show, boldRuns, boldRuns, shown)->Apply(settings);
BENCHMARK_CAPTURE(show, hugeLine, hugeLine, shown)->Apply(settings);
BENCHMARK_CAPTURE(show, referenceWhole, reference, whole)->Apply(settings);
BENCHMARK_CAPTURE(show, shortLinesWhole, shortLines, whole)->Apply(settings);
BENCHMARK_CAPTURE(show, boldRunsWhole, boldRuns, whole)->Apply(settings);

namespace {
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

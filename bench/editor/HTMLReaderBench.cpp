// Reading pasted HTML with many inline tags left open, as pages often do:
// the reader keeps a stack per tag name and two counters, beside a reader of
// the same tokens that unites the whole style stack for every text piece and
// searches it at every end tag.

#include "editor/HTMLReader.h"
#include "support/Compare.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

QString unclosedPage(int tags)
{
    QString html;
    for (int i = 0; i < tags; ++i)
        html += (i % 3 == 0 ? u"<span>"_s : i % 3 == 1 ? u"<b>"_s : u"<a href=x>"_s) + u"word "_s;
    for (int i = 0; i < tags; ++i)
        html += u"</i>x"_s;
    return html;
}

// The style of every text piece by scanning the whole stack.
int scanningStyles(const QList<HTMLReader::Token>& tokens)
{
    struct Entry {
        QString tag;
        Style style;
    };
    QList<Entry> stack;
    int bold = 0;
    for (const HTMLReader::Token& token : tokens) {
        if (const auto* start = std::get_if<HTMLReader::StartTag>(&token)) {
            stack.append({start->name, HTMLReader::Builder::style(start->name, std::nullopt)});
        } else if (const auto* end = std::get_if<HTMLReader::EndTag>(&token)) {
            for (qsizetype i = stack.size() - 1; i >= 0; --i) {
                if (stack[i].tag == end->name) {
                    stack.removeAt(i);
                    break;
                }
            }
        } else {
            Style style;
            for (const Entry& e : stack)
                style = style | e.style;
            bold += style.contains(Style::bold) ? 1 : 0;
        }
    }
    return bold;
}

void BM_ReadUnclosed(benchmark::State& state)
{
    const QString html = unclosedPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(HTMLReader::lines(html));
    state.SetBytesProcessed(state.iterations() * html.toUtf8().size());
}

void BM_ScanUnclosed(benchmark::State& state)
{
    const QString html = unclosedPage(int(state.range(0)));
    for (auto _ : state) {
        const QList<HTMLReader::Token> tokens = HTMLReader::tokens(html);
        benchmark::DoNotOptimize(scanningStyles(tokens));
    }
    state.SetBytesProcessed(state.iterations() * html.toUtf8().size());
}

} // namespace

BENCHMARK(BM_ReadUnclosed)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanUnclosed)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

using pinwick::bench::compare;
using pinwick::bench::Figure;
[[maybe_unused]] const bool figures
    = compare("1,000 unclosed tags: counters vs stack scan", "BM_ReadUnclosed/1000", "BM_ScanUnclosed/1000",
          Figure::bytesPerSecond)
    && compare("4,000 unclosed tags: counters vs stack scan", "BM_ReadUnclosed/4000", "BM_ScanUnclosed/4000",
        Figure::bytesPerSecond)
    && compare("16,000 unclosed tags: counters vs stack scan", "BM_ReadUnclosed/16000",
        "BM_ScanUnclosed/16000", Figure::bytesPerSecond);

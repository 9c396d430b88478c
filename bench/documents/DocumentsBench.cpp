// A 1,000-card document written as Word and as Markdown, beside pandoc turning
// the same Markdown into Word in the same run.
#include "support/Compare.h"

#include "documents/Document.h"
#include "documents/DocumentFormat.h"
#include "documents/MarkdownWriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

constexpr int cardCount = 1000;

// Puts one paragraph of a body together from its kind, nesting level and styled runs; level 1 is
// what sets the detail under the first bullet.
Line line(LineKind kind, int level, QList<Run> runs)
{
    return Line(LineShape {kind, Level {level}}, runs);
}

// Cards like people write them: a title, a sentence with emphasis, a short
// list in two levels, a numbered step and a to-do, now and then a chip.
QList<Note> cards()
{
    QList<Note> notes;
    notes.reserve(cardCount);
    for (int i = 0; i < cardCount; ++i) {
        const QString n = QString::number(i);
        Note note;
        // Cards 0, 7, 14 and so on to 994 get the {new} chip in their header, 143 of the 1,000.
        note.header = u"Card "_s + n + (i % 7 == 0 ? u" — press {new}"_s : u" about something"_s);
        note.body = {
            line(LineKind::text(), 0,
                {{u"Some thoughts on item "_s + n + u", with "_s, Style::plain}, {u"strong"_s, Style::bold},
                    {u" and "_s, Style::plain}, {u"slanted"_s, Style::italic},
                    {u" words & more."_s, Style::plain}}),
            line(LineKind::bullet(), 0, {{u"first point of "_s + n, Style::plain}}),
            line(LineKind::bullet(), 1, {{u"a detail under it"_s, Style::plain}}),
            line(LineKind::numbered(), 0, {{u"step one"_s, Style::plain}}),
            line(LineKind::numbered(), 0, {{u"step two"_s, Style::plain}}),
            line(LineKind::todo(i % 2 == 0), 0, {{u"follow up on "_s + n, Style::plain}}),
        };
        notes.append(note);
    }
    return notes;
}

// What the three benchmarks share: the notes ours start from, and the same notes as a Markdown
// file for pandoc. The members are initialised in order, so the folder and the cards exist before
// the constructor's body uses them.
struct Setup {
    QTemporaryDir dir;
    QList<Note> notes = cards();
    QString markdownPath;
    QString pandoc = QStandardPaths::findExecutable(u"pandoc"_s);

    Setup()
    {
        markdownPath = dir.filePath(u"cards.md"_s);
        QFile f(markdownPath);
        f.open(QIODevice::WriteOnly);
        f.write(*DocumentFormats::data(DocumentFormat::markdown, Document(u"Ideas"_s, notes)));
    }
};

// Built on the first call and kept until the program ends. The benchmarks call it ahead of their
// loops, so making the cards and pandoc's input is never timed.
Setup& setup()
{
    static Setup s;
    return s;
}

// From the cards' notes to the file, as Make Document does it.
void write(benchmark::State& state, DocumentFormat format, const QString& name)
{
    Setup& s = setup();
    const QString path = s.dir.filePath(name);
    qint64 bytes = 0;
    for (auto _ : state) {
        // Made anew inside the loop, so that building the document counts as well as encoding and
        // writing it.
        const Document document(u"Ideas"_s, s.notes);
        const std::optional<QByteArray> data = DocumentFormats::data(format, document);
        QFile f(path);
        if (!data || !f.open(QIODevice::WriteOnly) || f.write(*data) != data->size()) {
            state.SkipWithError("could not write");
            return;
        }
        // Closing flushes what QFile still buffers, so that cost falls inside the timed iteration.
        f.close();
        // Summed over all iterations, since SetBytesProcessed takes the run's total, not one
        // file's size.
        bytes += data->size();
    }
    state.SetBytesProcessed(bytes);
}

void BM_WordDocument(benchmark::State& state)
{
    write(state, DocumentFormat::word, u"cards.docx"_s);
}

void BM_MarkdownDocument(benchmark::State& state)
{
    // A name other than cards.md, which is pandoc's input and must stay as the setup wrote it.
    write(state, DocumentFormat::markdown, u"cards-out.md"_s);
}

void BM_PandocMarkdownToWord(benchmark::State& state)
{
    Setup& s = setup();
    if (s.pandoc.isEmpty()) {
        state.SkipWithError("pandoc is not installed");
        return;
    }
    const QString out = s.dir.filePath(u"pandoc.docx"_s);
    for (auto _ : state) {
        QProcess p;
        p.start(s.pandoc, {u"-f"_s, u"markdown"_s, u"-t"_s, u"docx"_s, u"-o"_s, out, s.markdownPath});
        // Waits up to two minutes (120,000 ms) instead of QProcess's default 30 seconds; a pandoc
        // that never started also ends here.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            state.SkipWithError("pandoc failed");
            return;
        }
    }
}

} // namespace

// Wall-clock time, because pandoc works in a child process whose CPU time this process's clock
// would miss. It also appends "/real_time" to the benchmark names, which the comparisons below
// must spell out.
BENCHMARK(BM_WordDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MarkdownDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PandocMarkdownToWord)->Unit(benchmark::kMillisecond)->UseRealTime();

static const bool comparedWord
    = pinwick::bench::compare("1,000 cards to .docx (ours / pandoc)", "BM_WordDocument/real_time",
        "BM_PandocMarkdownToWord/real_time", pinwick::bench::Figure::timePerIteration);
static const bool comparedMarkdown
    = pinwick::bench::compare("1,000 cards to .md (ours / pandoc to .docx)", "BM_MarkdownDocument/real_time",
        "BM_PandocMarkdownToWord/real_time", pinwick::bench::Figure::timePerIteration);

// Reading and writing card Markdown, beside md4c parsing the same bytes, and
// saving an edit over a card file.

#include "model/FilePatch.h"
#include "model/Note.h"
#include "ReferenceInline.h"
#include "support/Compare.h"
#include "text/Text.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <md4c.h>

#include <random>
#include <vector>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// ---------------------------------------------------------------- corpus

const char* const words[] = {"plan", "call", "budget", "room", "Ann", "review", "draft", "the", "a", "for",
    "with", "notes", "café", "naïve", "deadline", "ship", "bug", "fix", "team", "coffee", "Monday", "report",
    "2026", "ideas", "😀", "list", "and", "to", "of", "screens"};

class CardWriter {
public:
    explicit CardWriter(std::uint32_t seed)
        : m_rng(seed)
    { }

    QString card(bool withLongLine)
    {
        QString out = u"# "_s + sentence(2, 6, false) + u'\n';
        const int lines = pick(3, 16);
        if (lines > 0)
            out += u'\n';
        int level = 0;
        for (int k = 0; k < lines; ++k) {
            switch (pick(0, 9)) {
            case 0:
            case 1:
            case 2:
                out += sentence(4, 18, true) + u'\n';
                level = 0;
                break;
            case 3:
                out += u'\n';
                level = 0;
                break;
            case 4:
            case 5:
                out += listLine(level, pick(0, 1) ? u"- "_s : u"* "_s);
                break;
            case 6:
            case 7:
                out += listLine(level, pick(0, 1) ? u"- [ ] "_s : u"- [x] "_s);
                break;
            default:
                out += listLine(level, QString::number(pick(1, 12)) + u". "_s);
                break;
            }
        }
        if (withLongLine) {
            // A pasted paragraph with emphasis everywhere.
            QString line;
            while (line.size() < 3000)
                line += sentence(3, 8, true) + (pick(0, 2) ? u" "_s : u"*"_s);
            out += line + u'\n';
        }
        return out;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    QString word() { return QString::fromUtf8(words[pick(0, std::size(words) - 1)]); }

    QString sentence(int lo, int hi, bool emphasis)
    {
        QString out;
        const int n = pick(lo, hi);
        for (int k = 0; k < n; ++k) {
            if (k > 0)
                out += u' ';
            const int roll = emphasis ? pick(0, 19) : 19;
            if (roll == 0)
                out += u"**"_s + word() + u"**"_s;
            else if (roll == 1)
                out += u'*' + word() + u'*';
            else if (roll == 2)
                out += u"***"_s + word() + u' ' + word() + u"***"_s;
            else
                out += word();
        }
        return out;
    }

    QString listLine(int& level, const QString& marker)
    {
        level = std::clamp(level + pick(-1, 1), 0, 2);
        return QString(4 * level, u' ') + marker + sentence(2, 10, true) + u'\n';
    }

    std::mt19937 m_rng;
};

struct Corpus {
    std::vector<QString> texts;
    std::vector<QByteArray> bytes;
    qint64 totalBytes = 0;

    void add(const QString& text)
    {
        texts.push_back(text);
        bytes.push_back(text.toUtf8());
        totalBytes += bytes.back().size();
    }
};

const Corpus& cards()
{
    static const Corpus corpus = [] {
        Corpus c;
        CardWriter writer(20261216);
        for (int k = 0; k < 10000; ++k)
            c.add(writer.card(k % 50 == 0));
        return c;
    }();
    return corpus;
}

// The same cards, each defining a link label that many of its lines use: a
// save covers reference links whole, so it reads every line's brackets.
const Corpus& linkedCards()
{
    static const Corpus corpus = [] {
        Corpus c;
        for (const QString& text : cards().texts) {
            QString linked = text;
            linked.replace(u" plan "_s, u" [plan] "_s).replace(u" notes "_s, u" [notes][plan] "_s);
            c.add(linked + u"\n[plan]: https://example.com/plan\n"_s);
        }
        return c;
    }();
    return corpus;
}

// Lines of thousands of stars: every star run between letters can open,
// so each one looks ahead for closers.
QString starLine(int runs)
{
    QString line;
    line.reserve(2 * runs);
    for (int k = 0; k < runs; ++k)
        line += u"*a"_s;
    return line;
}

const Corpus& longStarCards()
{
    static const Corpus corpus = [] {
        Corpus c;
        QString card = u"# Stars\n\n"_s;
        card += starLine(3000) + u'\n';
        for (int k = 0; k < 1000; ++k)
            card += u"**bold** x*y "_s;
        card += u'\n';
        card += u"- "_s + QString(4000, u'*') + u'\n';
        for (int k = 0; k < 1500; ++k)
            card += u"a**b*c"_s;
        card += u'\n';
        c.add(card);
        return c;
    }();
    return corpus;
}

// ---------------------------------------------------------------- subjects

void readWrite(benchmark::State& state, const Corpus& corpus)
{
    for (auto _ : state) {
        for (const QString& text : corpus.texts) {
            // The card's own writer: a note written unchanged would give its file back unwritten.
            Note note = Note::fromMarkdown(text);
            note.source.clear();
            QString written = note.markdown();
            benchmark::DoNotOptimize(written);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus.totalBytes);
}

// What the card store does: strict UTF-8 in, UTF-8 out.
void readWriteBytes(benchmark::State& state, const Corpus& corpus)
{
    for (auto _ : state) {
        for (const QByteArray& bytes : corpus.bytes) {
            const std::optional<QString> text = text::decodeUtf8Strict(bytes);
            Note note = Note::fromMarkdown(*text);
            note.source.clear();
            QByteArray written = note.markdown().toUtf8();
            benchmark::DoNotOptimize(written);
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus.totalBytes);
}

int noBlock(MD_BLOCKTYPE, void*, void*)
{
    return 0;
}
int noSpan(MD_SPANTYPE, void*, void*)
{
    return 0;
}
int noText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void* count)
{
    ++*static_cast<long*>(count);
    return 0;
}

void md4c(benchmark::State& state, const Corpus& corpus)
{
    MD_PARSER parser {};
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = noBlock;
    parser.leave_block = noBlock;
    parser.enter_span = noSpan;
    parser.leave_span = noSpan;
    parser.text = noText;
    long texts = 0;
    for (auto _ : state) {
        for (const QByteArray& bytes : corpus.bytes)
            md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, &texts);
        benchmark::DoNotOptimize(texts);
    }
    state.SetBytesProcessed(state.iterations() * corpus.totalBytes);
}

void BM_ReadWriteCards(benchmark::State& state)
{
    readWrite(state, cards());
}
void BM_ReadWriteCardBytes(benchmark::State& state)
{
    readWriteBytes(state, cards());
}
void BM_Md4cCards(benchmark::State& state)
{
    md4c(state, cards());
}
void BM_ReadWriteLinkedCards(benchmark::State& state)
{
    readWrite(state, linkedCards());
}
void BM_Md4cLinkedCards(benchmark::State& state)
{
    md4c(state, linkedCards());
}
void BM_ReadWriteLongStars(benchmark::State& state)
{
    readWrite(state, longStarCards());
}
void BM_Md4cLongStars(benchmark::State& state)
{
    md4c(state, longStarCards());
}

// Each beside its reference, repeated, the least disturbed run kept.
void repeated(benchmark::internal::Benchmark* b)
{
    b->Repetitions(5)->ComputeStatistics("min", bench::least);
}
BENCHMARK(BM_ReadWriteCards)->Unit(benchmark::kMillisecond)->Apply(repeated);
BENCHMARK(BM_Md4cCards)->Unit(benchmark::kMillisecond)->Apply(repeated);
BENCHMARK(BM_ReadWriteCardBytes)->Unit(benchmark::kMillisecond)->Apply(repeated);
BENCHMARK(BM_ReadWriteLinkedCards)->Unit(benchmark::kMillisecond)->Apply(repeated);
BENCHMARK(BM_Md4cLinkedCards)->Unit(benchmark::kMillisecond)->Apply(repeated);
BENCHMARK(BM_ReadWriteLongStars)->Unit(benchmark::kMicrosecond)->Apply(repeated);
BENCHMARK(BM_Md4cLongStars)->Unit(benchmark::kMicrosecond)->Apply(repeated);

// ---------------------------------------------------------------- the look-ahead

// The reference is the tests' plain walk, which rescans the rest of the line
// for closers at every star run, as the reader did before the look-ahead was summed.
void BM_ParseStarLine(benchmark::State& state)
{
    const QString line = starLine(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Note::parseInline(line));
    state.SetBytesProcessed(state.iterations() * line.toUtf8().size());
}
void BM_RescanStarLine(benchmark::State& state)
{
    const QString line = starLine(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(test::referenceParseInline(line));
    state.SetBytesProcessed(state.iterations() * line.toUtf8().size());
}

BENCHMARK(BM_ParseStarLine)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RescanStarLine)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- saves

// A card the fuzzer found, of to-dos, "~~~" fences and empty lines, its body
// `copies` times over; two lines typed in: a to-do in the first fence's
// place, and a styled line above it. Each save writes over hundreds of its
// code lines one by one before every line reads back as the card has it.
struct Save {
    Note edited;
    qint64 lines = 0;
};

Save fuzzedCardSave(int copies)
{
    QFile file(QStringLiteral(PINWICK_SOURCE_DIR "/bench/note/data/slow-save.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype bodyAt = text.indexOf(u'\n') + 1;
    QString card = text.first(bodyAt);
    for (int k = 0; k < copies; ++k)
        card += text.sliced(bodyAt);
    const Note read = Note::fromMarkdown(card);
    Note edited = read;
    edited.body[1123] = Line(edited.body[1123].shape(), {{u"    [x] \\*`="_s, Style::plain}});
    edited.body[364] = Line(edited.body[364].shape(), {{u"<a:b><a:b><a:b>"_s, Style::bold | Style::italic}});
    edited.body = Note::tidied(edited.body);
    edited.source = read.source;
    return {edited, read.body.size()};
}

// A plain card of 5,040 lines: paragraphs, lists, to-dos and fenced code,
// with a word typed into a line halfway down.
Save plainCardSave()
{
    const QStringList block = {u"Call Ann about the budget and the room for Monday."_s, QString(),
        u"- draft the report"_s, u"- [ ] ship the **fix**"_s, u"- [x] coffee with the team"_s,
        u"    - ask about *screens*"_s, u"1. ideas"_s, u"2. review"_s, QString(), u"```"_s, u"int main() {"_s,
        u"    return 0; // *p"_s, u"}"_s, u"```"_s, QString(), u"~~~ sh"_s, u"make -j4 && ./run"_s, u"~~~"_s,
        QString(), u"> a quote with a [link](https://a.example)"_s, QString(),
        u"Plain text with `code` and an_underscore."_s, u"- [ ] one more thing"_s, QString()};
    QString card = u"# Plans\n\n"_s;
    for (int k = 0; k < 5040 / int(block.size()); ++k)
        card += block.join(u'\n') + u'\n';
    const Note read = Note::fromMarkdown(card);
    Note edited = read;
    const qsizetype k = read.body.size() / 2 - read.body.size() / 2 % block.size();
    edited.body[k]
        = Line(edited.body[k].shape(), {{u"Call Ann, Bob and Cy about the budget."_s, Style::plain}});
    edited.source = read.source;
    return {edited, read.body.size()};
}

void saveEach(benchmark::State& state, const Save& save)
{
    if (save.edited.body.isEmpty()) {
        state.SkipWithError("the card file is missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(save.edited.markdown());
    state.counters["lines"] = double(save.lines);
}

void BM_SaveFuzzedCard(benchmark::State& state)
{
    saveEach(state, fuzzedCardSave(int(state.range(0))));
}
void BM_SavePlainCard(benchmark::State& state)
{
    saveEach(state, plainCardSave());
}

BENCHMARK(BM_SaveFuzzedCard)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->Apply(repeated);
BENCHMARK(BM_SavePlainCard)->Unit(benchmark::kMillisecond)->Apply(repeated);

// ---------------------------------------------------------------- saves beside earlier files

// A card of about `size` units made of `block` over and over.
QString repeatedCard(const QStringList& block, qsizetype size)
{
    QString card = u"# Repeated\n\n"_s;
    const QString once = block.join(u'\n') + u'\n';
    while (card.size() < size)
        card += once;
    return card;
}

// The first save after a paste of the card's first quarter into its middle: a card of blank lines
// and the same few bullets and to-dos, so that every pasted line is in the file thousands of times.
// The file as read is the one earlier file, as the store gives it at a card's first save.
Save pastedQuarterSave(bool earlier)
{
    const QStringList block = {u"- buy milk"_s, QString(), u"* buy milk"_s, u"- [ ] call Ann"_s, QString(),
        u"Notes for the week"_s, QString(), u"1. first"_s, u"2. second"_s, QString(), u"- buy milk"_s};
    const Note read = Note::fromMarkdown(repeatedCard(block, 1'000'000));
    Note edited = read;
    const qsizetype quarter = read.body.size() / 4;
    const qsizetype middle = read.body.size() / 2 + 3;
    edited.body = Note::tidied(read.body.first(middle) + read.body.first(quarter) + read.body.sliced(middle));
    if (earlier)
        edited.earlier = {read.source};
    return {edited, edited.body.size()};
}

// A card of about 2 MB of distinct paragraphs, lists and blank lines, saved eight times before
// with a line changed each time, and a line changed now. The store keeps the eight files, the
// latest the file being saved over; what they read as is known from the saves before.
Save typedInLongCardSave(bool earlier)
{
    QString card = u"# Long\n\n"_s;
    for (int k = 0; card.size() < 2'000'000; ++k) {
        card += u"Call Ann about budget %1 and the room for Monday.\n\n"_s.arg(k);
        card += u"- draft report %1\n- [ ] ship the **fix** for %1\n    - ask about *screens* %1\n"_s.arg(k);
        card += u"1. idea %1\n2. review %1\n\n"_s.arg(k);
    }
    const Note first = Note::fromMarkdown(card);
    const qsizetype n = first.body.size();
    const auto changed = [](const Note& from, qsizetype k, const QString& text) {
        Note note {from.header, from.body};
        note.body[k] = Line(note.body[k].shape(), {{text, Style::plain}});
        return note;
    };
    QStringList files = {card};
    for (int k = 1; k < 8; ++k)
        files.append(
            changed(Note::fromMarkdown(files.last()), n * k / 9, u"typed in %1"_s.arg(k)).markdown());
    Note edited = changed(Note::fromMarkdown(files.last()), n / 2, u"typed in now"_s);
    edited.source = files.last();
    if (earlier) {
        edited.earlier = files;
        edited.earlierReads = std::make_shared<CardMarkdown::EarlierReads>();
        // The saves before met the older files.
        Note before = edited;
        before.earlier = files.first(7);
        benchmark::DoNotOptimize(before.markdown());
    }
    return {edited, n};
}

void BM_SavePastedQuarter(benchmark::State& state)
{
    saveEach(state, pastedQuarterSave(state.range(0) != 0));
}
void BM_SaveTypedInLongCard(benchmark::State& state)
{
    saveEach(state, typedInLongCardSave(state.range(0) != 0));
}

BENCHMARK(BM_SavePastedQuarter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Apply(repeated);
BENCHMARK(BM_SaveTypedInLongCard)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Apply(repeated);

using bench::compare;
using bench::Figure;
[[maybe_unused]] const bool figures
    = compare("10,000 cards: read and write vs md4c", "BM_ReadWriteCards/repeats:5", "BM_Md4cCards/repeats:5",
          Figure::bytesPerSecond, "at least 0.8")
    && compare("10,000 cards: UTF-8 in and out vs md4c", "BM_ReadWriteCardBytes/repeats:5",
        "BM_Md4cCards/repeats:5", Figure::bytesPerSecond)
    && compare("10,000 cards with reference links: read and write vs md4c",
        "BM_ReadWriteLinkedCards/repeats:5", "BM_Md4cLinkedCards/repeats:5", Figure::bytesPerSecond)
    && compare("long star lines: read and write vs md4c", "BM_ReadWriteLongStars/repeats:5",
        "BM_Md4cLongStars/repeats:5", Figure::bytesPerSecond, "at least 0.5")
    && compare("1,000 star runs: summed vs rescanning look-ahead", "BM_ParseStarLine/1000",
        "BM_RescanStarLine/1000", Figure::timePerIteration)
    && compare("4,000 star runs: summed vs rescanning look-ahead", "BM_ParseStarLine/4000",
        "BM_RescanStarLine/4000", Figure::timePerIteration)
    && compare("16,000 star runs: summed vs rescanning look-ahead", "BM_ParseStarLine/16000",
        "BM_RescanStarLine/16000", Figure::timePerIteration)
    && compare("save: fuzzed card of fences vs plain 5,040 lines", "BM_SaveFuzzedCard/1/repeats:5",
        "BM_SavePlainCard/repeats:5", Figure::timePerIteration, "at most 2")
    && compare("save: fuzzed card 2x long vs once", "BM_SaveFuzzedCard/2/repeats:5",
        "BM_SaveFuzzedCard/1/repeats:5", Figure::timePerIteration)
    && compare("save: fuzzed card 3x long vs once", "BM_SaveFuzzedCard/3/repeats:5",
        "BM_SaveFuzzedCard/1/repeats:5", Figure::timePerIteration)
    && compare("save: fuzzed card 4x long vs once", "BM_SaveFuzzedCard/4/repeats:5",
        "BM_SaveFuzzedCard/1/repeats:5", Figure::timePerIteration, "at most 4")
    && compare("first save after pasting a quarter of 1 MB of repeated lines: with the file as read vs none",
        "BM_SavePastedQuarter/1/repeats:5", "BM_SavePastedQuarter/0/repeats:5", Figure::timePerIteration,
        "at most 2")
    && compare("a line typed in a 2 MB card: eight earlier files vs none",
        "BM_SaveTypedInLongCard/1/repeats:5", "BM_SaveTypedInLongCard/0/repeats:5", Figure::timePerIteration,
        "at most 1.5");

} // namespace

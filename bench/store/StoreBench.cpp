// Loading a notes folder beside just reading its files' bytes, and the cost
// of saving one edit as the folder grows.

#include "fs/AtomicWrite.h"
#include "fs/FileRead.h"
#include "fs/Listing.h"
#include "store/CardFiles.h"
#include "store/Library.h"
#include "support/Compare.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

const char* const words[] = {"plan", "call", "budget", "room", "Ann", "review", "draft", "the", "a", "for",
    "with", "notes", "café", "naïve", "deadline", "ship", "bug", "fix", "team", "coffee", "Monday", "report",
    "2026", "ideas", "😀", "list", "and", "to", "of", "screens"};

QString sentence(std::mt19937& rng, int from, int to)
{
    QStringList out;
    const int n = std::uniform_int_distribution(from, to)(rng);
    for (int i = 0; i < n; ++i)
        out << QString::fromUtf8(words[std::uniform_int_distribution(0, 29)(rng)]);
    return out.join(u' ');
}

// A card of a title and a few lines of every kind.
QByteArray cardText(std::mt19937& rng)
{
    QString out = u"# "_s + sentence(rng, 2, 6) + u"\n\n"_s;
    const int lines = std::uniform_int_distribution(2, 14)(rng);
    for (int k = 0; k < lines; ++k) {
        switch (std::uniform_int_distribution(0, 4)(rng)) {
        case 0:
            out += sentence(rng, 4, 16) + u'\n';
            break;
        case 1:
            out += u"- "_s + sentence(rng, 2, 8) + u'\n';
            break;
        case 2:
            out += u"- [ ] **"_s + sentence(rng, 1, 3) + u"** "_s + sentence(rng, 1, 5) + u'\n';
            break;
        case 3:
            out += u"  - [x] *"_s + sentence(rng, 1, 4) + u"*\n"_s;
            break;
        default:
            out += u"1. "_s + sentence(rng, 2, 8) + u'\n';
            break;
        }
    }
    return out.toUtf8();
}

// A notes folder of `desk` cards with `archived` more in its Archive, made once per size.
struct Folder {
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/Pinwick"); }
};

const Folder& folderOf(int desk, int archived)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Folder>> made;
    auto& slot = made[{desk, archived}];
    if (!slot) {
        slot = std::make_unique<Folder>();
        std::mt19937 rng(std::uint32_t(desk * 7 + archived));
        QDir().mkpath(slot->path() + QStringLiteral("/Archive"));
        for (int i = 0; i < desk + archived; ++i) {
            const QString id = QStringLiteral("2025-01-01 000000 %1").arg(i + 2);
            const QString name = QStringLiteral("Card %1 — ").arg(i) + id + QStringLiteral(".md");
            QFile file(slot->path() + (i < desk ? QStringLiteral("/") : QStringLiteral("/Archive/")) + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(cardText(rng));
        }
    }
    return *slot;
}

constexpr int loadDesk = 7500;
constexpr int loadArchive = 2500;

// The floor: list both folders and read every file's bytes.
void BM_ReadBytes(benchmark::State& state)
{
    const QString root = folderOf(loadDesk, loadArchive).path();
    qint64 total = 0;
    for (auto _ : state) {
        for (const QString& folder : {root, root + QStringLiteral("/Archive")}) {
            const auto listing = listFolder(folder);
            for (const DirEntry& entry : listing->entries) {
                if (entry.kind != EntryKind::file)
                    continue;
                const auto bytes = readFile(folder + u'/' + entry.name, cardfiles::largestCardFile);
                total += bytes->size();
                benchmark::DoNotOptimize(bytes->constData());
            }
        }
    }
    state.SetBytesProcessed(total);
}
// Repeated, the least disturbed run kept: a busy disk or processor slows single runs.
void repeated(benchmark::internal::Benchmark* b)
{
    b->UseRealTime()->Repetitions(5)->ComputeStatistics("min", bench::least);
}

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond)->Apply(repeated);

// What the program does at start and when Manage Cards opens: the desk and the Archive.
void BM_LoadDeskAndArchive(benchmark::State& state)
{
    const QString root = folderOf(loadDesk, loadArchive).path();
    for (auto _ : state) {
        Library library(root, {});
        const Desk desk = library.load(GridShape::standard);
        const PileList archive = library.list(Shelf::archive);
        benchmark::DoNotOptimize(desk.stack().size() + archive.cards.size());
    }
}
BENCHMARK(BM_LoadDeskAndArchive)->Unit(benchmark::kMillisecond)->Apply(repeated);

// One card edited, then saved: the cost should not grow with the folder.
void BM_SaveAfterOneEdit(benchmark::State& state)
{
    const int cards = int(state.range(0));
    Library library(folderOf(cards, 0).path(), {});
    Desk desk = library.load(GridShape::standard);
    const Card edited = desk.stack().value(cards / 2);
    // The first save gives every file the name its title asks for and writes
    // the arrangement; from then on only the edit is left to save.
    library.save(desk);
    int round = 0;
    for (auto _ : state) {
        Note note = edited.note;
        note.body.append(Line(LineShape {}, {Run {QString::number(++round), Style::plain}}));
        desk.apply(commands::Edit {edited.id, note});
        if (!library.save(desk))
            state.SkipWithError("save failed");
    }
}

// What every save asks of the desk model: the arrangement to compare.
void BM_DeskSaved(benchmark::State& state)
{
    Library library(folderOf(int(state.range(0)), 0).path(), {});
    const Desk desk = library.load(GridShape::standard);
    for (auto _ : state)
        benchmark::DoNotOptimize(desk.saved());
}
BENCHMARK(BM_DeskSaved)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor of a save: one atomic write of one card file in the same folder.
void BM_WriteOneFile(benchmark::State& state)
{
    const int cards = int(state.range(0));
    const QString root = folderOf(cards, 0).path();
    const QString file = root + QStringLiteral("/floor.md.tmp");
    int round = 0;
    for (auto _ : state) {
        if (!writeAtomically(file, QByteArray("# Floor\n\n") + QByteArray::number(++round)).ok())
            state.SkipWithError("write failed");
    }
    QFile::remove(file);
}
// Each folder size: the save beside the one write it cannot do without.
BENCHMARK(BM_SaveAfterOneEdit)->Arg(100)->Unit(benchmark::kMicrosecond)->Apply(repeated);
BENCHMARK(BM_WriteOneFile)->Arg(100)->Unit(benchmark::kMicrosecond)->Apply(repeated);
BENCHMARK(BM_SaveAfterOneEdit)->Arg(1000)->Unit(benchmark::kMicrosecond)->Apply(repeated);
BENCHMARK(BM_WriteOneFile)->Arg(1000)->Unit(benchmark::kMicrosecond)->Apply(repeated);
BENCHMARK(BM_SaveAfterOneEdit)->Arg(10000)->Unit(benchmark::kMicrosecond)->Apply(repeated);
BENCHMARK(BM_WriteOneFile)->Arg(10000)->Unit(benchmark::kMicrosecond)->Apply(repeated);

[[maybe_unused]] const bool figures
    = bench::compare("load 10,000 cards vs reading their bytes", "BM_LoadDeskAndArchive/repeats:5/real_time",
          "BM_ReadBytes/repeats:5/real_time", bench::Figure::timePerIteration, "at most 2")
    && bench::compare("save one edit: 1,000 cards vs 100", "BM_SaveAfterOneEdit/1000/repeats:5/real_time",
        "BM_SaveAfterOneEdit/100/repeats:5/real_time", bench::Figure::timePerIteration)
    && bench::compare("save one edit: 10,000 cards vs 100", "BM_SaveAfterOneEdit/10000/repeats:5/real_time",
        "BM_SaveAfterOneEdit/100/repeats:5/real_time", bench::Figure::timePerIteration, "at most 1.2")
    && bench::compare("save one edit vs one atomic write, 100 cards",
        "BM_SaveAfterOneEdit/100/repeats:5/real_time", "BM_WriteOneFile/100/repeats:5/real_time",
        bench::Figure::timePerIteration)
    && bench::compare("save one edit vs one atomic write, 10,000 cards",
        "BM_SaveAfterOneEdit/10000/repeats:5/real_time", "BM_WriteOneFile/10000/repeats:5/real_time",
        bench::Figure::timePerIteration, "at most 1.5");

} // namespace

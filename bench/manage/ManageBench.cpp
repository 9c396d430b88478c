// Manage Cards on a large pile: opening the window to its first painted
// frame with 10,000 cards beside the same with 100, and the resident memory of
// both, each in a process of its own. Offscreen, with the piles in memory, so
// that what is measured is the window.

#include "desk/DeskController.h"
#include "desk/DeskWindowsQt.h"
#include "manage/DestinationButton.h"
#include "manage/ManageWindow.h"
#include "settings/CardColorsSetting.h"
#include "settings/EnlargeSizeSetting.h"
#include "settings/GridShapeSetting.h"
#include "settings/MemoryDefaultsStore.h"
#include "settings/Preferences.h"
#include "store/Library.h"
#include "support/Compare.h"
#include "support/OffscreenApplication.h"
#include "support/Resident.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// Cards with a title (every seventh one long enough to wrap) and a few lines.
QList<PileCard> cards(int count)
{
    QList<PileCard> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const CardID id(QString(u"Card %1 \u2014 2026-01-01 %2"_s).arg(i).arg(100000 + i));
        QString title = QString(u"Card number %1"_s).arg(i);
        if (i % 7 == 0)
            title += u" with a title long enough to wrap onto a second line in the list"_s;
        Note note {title, {}};
        for (int j = 0; j < 3; ++j)
            note.body.append(
                Line({LineKind::bullet(), {0}}, {{QString(u"thing %1"_s).arg(j), Style::plain}}));
        list.append(PileCard {id, CardFile::top(id), note});
    }
    return list;
}

// The piles in memory; moves carry cards between them.
class MemoryPiles final : public PileService {
public:
    explicit MemoryPiles(QList<PileCard> current) { m_piles[Pile::current()] = std::move(current); }

    PileList list(const Pile& pile) override { return PileList::of(m_piles.value(pile)); }
    QList<PileCard> read(const QList<CardID>& ids, const Pile& pile) override
    {
        const QSet<CardID> wanted(ids.begin(), ids.end());
        QList<PileCard> found;
        for (const PileCard& card : m_piles.value(pile)) {
            if (wanted.contains(card.id))
                found.append(card);
        }
        return found;
    }
    Shift shift(const QList<CardID>&, const Pile& from, const Location& to) override
    {
        return Shift {Location::pile(from), to, {}, {}};
    }
    Shift undo(const Shift& shift) override { return Shift {shift.to, shift.from, {}, {}}; }
    void setOnPilesChange(std::function<void(PileChange)>) override { }

private:
    QHash<Pile, QList<PileCard>> m_piles;
};

// Sees the window's first paint.
class FirstPaint final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

DocumentSetup documentSetup()
{
    DocumentSetup setup;
    setup.dialogs = DocumentMaker::Dialogs {[](const DocumentDraft&, DocumentMaker::OrderReply) {},
        [](const SaveRequest&, DocumentMaker::SaveReply) {}};
    return setup;
}

// Makes the window as the application does on the first request, opens it and
// waits for its first painted frame.
std::unique_ptr<ManageWindow> openWindow(const QList<PileCard>& pile)
{
    FirstPaint paint;
    auto window
        = std::make_unique<ManageWindow>(std::make_unique<MemoryPiles>(pile), nullptr, documentSetup());
    window->installEventFilter(&paint);
    window->resize(640, 460);
    window->open();
    while (!paint.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    window->removeEventFilter(&paint);
    return window;
}

void BM_ManageOpened(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    const QList<PileCard> pile = cards(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<ManageWindow> window = openWindow(pile);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

struct Resident {
    double before = 0; // the cards in memory, no window yet
    double shown = 0; // the window open on them and painted
};

// The resident memory of a fresh process before and once the window shows this many cards.
Resident residentWith(int count)
{
    int ends[2];
    if (::pipe(ends) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        bench::ensureOffscreenApplication();
        const QList<PileCard> pile = cards(count);
        Resident mb;
        mb.before = bench::residentMB();
        std::unique_ptr<ManageWindow> window = openWindow(pile);
        mb.shown = bench::residentMB();
        if (::write(ends[1], &mb, sizeof mb) != sizeof mb)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(ends[1]);
    Resident mb;
    if (::read(ends[0], &mb, sizeof mb) != sizeof mb)
        mb = {};
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    return mb;
}

// Runs first, before this process makes its own application: the children are forked from it.
void BM_ManageResident(benchmark::State& state)
{
    Resident small, large;
    for (auto _ : state) {
        small = residentWith(100);
        large = residentWith(10000);
    }
    state.counters["MB_at_100"] = small.shown;
    state.counters["MB_at_10000"] = large.shown;
    char figure[160];
    std::snprintf(figure, sizeof figure,
        "%+.1f MB (%.1f MB at 100, %.1f MB at 10,000; opening the window took %+.1f and %+.1f MB)",
        large.shown - small.shown, small.shown, large.shown, small.shown - small.before,
        large.shown - large.before);
    bench::note("Manage Cards resident memory, 10,000 above 100", figure, "at most +20 MB");
}

// Turns the event loop one turn at a time while `going` holds, then `settle` ms more (the save a
// second after the last change, the folder watch); gives the longest turn in ms.
double turnsWhile(const std::function<bool()>& going, int settle)
{
    double longest = 0;
    const auto turn = [&] {
        QElapsedTimer timer;
        timer.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
    };
    while (going())
        turn();
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < settle) {
        turn();
        QThread::msleep(1);
    }
    return longest;
}

// 10,000 stacked cards on a real folder, the real desk and store: Ctrl+A, Archive and Undo, with
// the event loop turning until each is done and the desk has saved. Then the store alone moving
// the same cards there and back, beside renaming the same files with rename(2) alone.
void BM_ManageMoveAll(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    constexpr int count = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = dir.path() + u"/notes"_s;
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            QFile file(folder + QString(u"/Card %1 \u2014 2026-01-01 %2.md"_s).arg(i).arg(100000 + i));
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
            file.write(QString(u"# Card %1\n\n- a thing\n"_s).arg(i).toUtf8());
        }
        Preferences preferences(std::make_shared<MemoryDefaultsStore>());
        CardColorsSetting colors(preferences);
        GridShapeSetting shape(preferences);
        EnlargeSizeSetting enlarge(preferences);
        auto controller = std::make_shared<DeskController>(
            std::make_unique<Library>(folder, Library::Options {}), DeskSettings {colors, shape, enlarge},
            [] { return nullptr; }, std::make_unique<DeskWindowsQt>());
        auto window = std::make_unique<ManageWindow>(deskPileService(controller), nullptr, documentSetup());
        window->resize(640, 460);
        window->open();
        turnsWhile([] { return false; }, 1500);
        state.ResumeTiming();

        const auto moving = [&] { return window->isMoving(); };
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        const double tick = double(timer.nsecsElapsed()) / 1e6;
        const double tickTurns = turnsWhile(moving, 0);

        timer.restart();
        window->destinationButton(Location::pile(Pile::shelf(Shelf::archive)))->click();
        const double moveFirst = double(timer.nsecsElapsed()) / 1e6;
        double moveTurns = turnsWhile(moving, 0);
        const double move = double(timer.nsecsElapsed()) / 1e6;
        const bool archived = window->state().piles.value(Pile::shelf(Shelf::archive)).cards.size() == count;
        moveTurns = std::max(moveTurns, turnsWhile(moving, 1500));

        timer.restart();
        window->undo();
        const double undoFirst = double(timer.nsecsElapsed()) / 1e6;
        double undoTurns = turnsWhile(moving, 0);
        const double undo = double(timer.nsecsElapsed()) / 1e6;
        const bool back = window->state().piles.value(Pile::current()).cards.size() == count;
        undoTurns = std::max(undoTurns, turnsWhile(moving, 1500));
        if (!archived || !back)
            std::fprintf(stderr, "BM_ManageMoveAll: the cards did not all move (%d, %d)\n", archived, back);

        // The store alone, as the desk drives it: the same cards to Archive and back, a part at a time.
        state.PauseTiming();
        window.reset();
        controller.reset();
        QApplication::processEvents();
        state.ResumeTiming();
        Library library(folder, Library::Options {});
        const Desk desk = library.load(GridShape::standard);
        QList<Library::FileMove> going;
        for (const Card& card : desk.stack())
            going.append(
                {CardFile::top(card.id), Location::pile(Pile::shelf(Shelf::archive)), card.color, card.note});
        QList<Library::FileMove> coming;
        const auto carry = [&](const QList<Library::FileMove>& moves, QList<Library::FileMove>* back) {
            Library::MoveBatch batch;
            // Synced once per turn of the desk's, which moves cards for DeskServices::moveTurn.
            QElapsedTimer turn;
            turn.start();
            for (qsizetype at = 0; at < moves.size(); at += 16) {
                const QList<Library::MoveResult> results = library.moveSome(batch, moves.mid(at, 16));
                for (const Library::MoveResult& result : results) {
                    if (const auto* moved = std::get_if<Library::FileMoved>(&result); moved && back)
                        back->append(
                            {moved->file, Location::pile(Pile::current()), std::nullopt, moved->note});
                }
                if (turn.elapsed() >= DeskServices().moveTurn.count()) {
                    library.syncMoves(batch);
                    turn.restart();
                }
            }
            library.finishMove(batch);
        };
        timer.restart();
        carry(going, &coming);
        carry(coming, nullptr);
        const double store = double(timer.nsecsElapsed()) / 1e6;
        const bool storeMoved
            = coming.size() == count && QDir(folder).entryList({u"*.md"_s}, QDir::Files).size() == count;
        if (!storeMoved)
            std::fprintf(
                stderr, "BM_ManageMoveAll: the store did not move every card (%d)\n", int(coming.size()));

        // The same files to the shelf and back with nothing but rename(2).
        const QString shelf = folder + u"/Archive"_s;
        QDir().mkpath(shelf);
        const QStringList names = QDir(folder).entryList({u"*.md"_s}, QDir::Files);
        timer.restart();
        for (const QString& name : names)
            ::rename(QFile::encodeName(folder + u'/' + name).constData(),
                QFile::encodeName(shelf + u'/' + name).constData());
        for (const QString& name : names)
            ::rename(QFile::encodeName(shelf + u'/' + name).constData(),
                QFile::encodeName(folder + u'/' + name).constData());
        const double renames = double(timer.nsecsElapsed()) / 1e6;

        const double longest = std::max({tick, tickTurns, moveFirst, moveTurns, undoFirst, undoTurns});
        char figure[240];
        std::snprintf(figure, sizeof figure,
            "%.0f ms (Ctrl+A %.0f ms; Archive %.0f ms in all, its turns at most %.0f ms; Undo %.0f ms in "
            "all, "
            "its turns at most %.0f ms)",
            longest, std::max(tick, tickTurns), move, std::max(moveFirst, moveTurns), undo,
            std::max(undoFirst, undoTurns));
        bench::note("longest turn: Ctrl+A, Archive, Undo of 10,000 cards", figure, "at most 100 ms");
        std::snprintf(figure, sizeof figure, "ratio %.2f (%.0f ms beside %.0f ms, %d renames each way)",
            store / std::max(renames, 0.001), store, renames, int(names.size()));
        bench::note(
            "the store's moves of 10,000 cards to Archive and back beside rename(2)", figure, "at most 2");
        std::snprintf(figure, sizeof figure, "ratio %.2f (%.0f ms beside %.0f ms)",
            (move + undo) / std::max(renames, 0.001), move + undo, renames);
        bench::note(
            "the same in the window: Archive and Undo until their piles are read again", figure, "no goal");
    }
}

} // namespace

BENCHMARK(BM_ManageResident)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManageMoveAll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManageOpened)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

static const bool compared = pinwick::bench::compare("Manage Cards opened, 10,000 cards beside 100",
    "BM_ManageOpened/10000/iterations:5/manual_time", "BM_ManageOpened/100/iterations:5/manual_time",
    pinwick::bench::Figure::timePerIteration, "at most 1.5");

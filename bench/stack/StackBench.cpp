// What a large folder costs around the stack, with no goal yet: the arranger opened from the count
// badge, one flip of the stack, and the spread picker opened on a full desk (19 cards out), each with
// 10,000 stacked cards beside the same with 1,000. Ten times the cards: a ratio near 10 grows with the
// folder, one near 100 grows with its square. The real folder, store, desk controller and windows,
// offscreen.

#include "card/ActionButton.h"
#include "desk/DeskController.h"
#include "desk/DeskWindowsQt.h"
#include "model/SavedDesk.h"
#include "settings/CardColorsSetting.h"
#include "settings/EnlargeSizeSetting.h"
#include "settings/GridShapeSetting.h"
#include "settings/MemoryDefaultsStore.h"
#include "settings/Preferences.h"
#include "stack/CountBadge.h"
#include "stack/StackArranger.h"
#include "stack/StackView.h"
#include "stack/StackWindow.h"
#include "store/Library.h"
#include "support/Compare.h"
#include "support/OffscreenApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

constexpr int cardsOut = 19;

// A folder of `stacked` cards in the stack and 19 out on the desktop (a full desk), and the desk
// running on it; each benchmark makes its own and ends it before the run ends.
struct Running {
    QTemporaryDir dir;
    Preferences preferences {std::make_shared<MemoryDefaultsStore>()};
    CardColorsSetting colors {preferences};
    GridShapeSetting shape {preferences};
    EnlargeSizeSetting enlarge {preferences};
    std::shared_ptr<DeskController> controller;

    explicit Running(int stacked)
    {
        const QString folder = dir.path() + u"/notes"_s;
        QDir().mkpath(folder);
        SavedDesk saved;
        saved.stackSlot = cardsOut;
        for (int i = 0; i < stacked + cardsOut; ++i) {
            const QString stem = QString(u"Card %1 \u2014 2026-01-01 %2"_s).arg(i).arg(100000 + i);
            QFile file(folder + u'/' + stem + u".md"_s);
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
            file.write(QString(u"# Card %1\n\n- a thing\n- [ ] another\n"_s).arg(i).toUtf8());
            if (i < cardsOut)
                saved.placements.append({qint64(i), std::nullopt, CardID(stem)});
            else
                saved.stack.append(CardID(stem));
        }
        QFile arrangement(folder + u"/.cards.json"_s);
        if (!arrangement.open(QIODevice::WriteOnly))
            std::abort();
        arrangement.write(saved.encoded());
        arrangement.close();
        controller = std::make_shared<DeskController>(
            std::make_unique<Library>(folder, Library::Options {}), DeskSettings {colors, shape, enlarge},
            [] { return nullptr; }, std::make_unique<DeskWindowsQt>());
        // The windows settle after they are first shown (a size nudge among them): measured after that.
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (controller->desk().stack().size() != stacked) {
            std::fprintf(stderr, "%d cards stacked\n", int(controller->desk().stack().size()));
            std::abort();
        }
    }

    StackWindow& window() { return *static_cast<StackWindow*>(controller->stackWindow().widget()); }
    StackView& view() { return *window().stackView(); }
};

// Milliseconds of `act` and the event loop's work after it (layout, paint).
template <typename F> double timed(F act)
{
    QElapsedTimer timer;
    timer.start();
    act();
    QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_ArrangerOpened(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    Running desk(int(state.range(0)));
    for (auto _ : state) {
        state.SetIterationTime(timed([&] { desk.view().badge()->click(); }) / 1e3);
        if (!desk.view().arranger()->isShown()) {
            std::fprintf(stderr, "the arranger did not open\n");
            std::abort();
        }
        state.PauseTiming();
        desk.view().arranger()->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_StackFlipped(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    Running desk(int(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(
            timed([&] { desk.controller->send(commands::FlipStack {Direction::next}); }) / 1e3);
}

void BM_SpreadPickerOpened(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    Running desk(int(state.range(0)));
    for (auto _ : state) {
        state.SetIterationTime(timed([&] { desk.view().spreadButton()->click(); }) / 1e3);
        if (!desk.window().spreadPickerShown())
            std::abort();
        state.PauseTiming();
        desk.window().closeSpreadPicker();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ArrangerOpened)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_StackFlipped)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SpreadPickerOpened)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

static const bool compared = pinwick::bench::compare("arranger opened, 10,000 stacked cards beside 1,000",
                                 "BM_ArrangerOpened/10000/iterations:5/manual_time",
                                 "BM_ArrangerOpened/1000/iterations:5/manual_time",
                                 pinwick::bench::Figure::timePerIteration, "none yet")
    && pinwick::bench::compare("one flip of the stack, 10,000 cards beside 1,000",
        "BM_StackFlipped/10000/iterations:5/manual_time", "BM_StackFlipped/1000/iterations:5/manual_time",
        pinwick::bench::Figure::timePerIteration, "none yet")
    && pinwick::bench::compare("spread picker on a full desk, 10,000 stacked beside 1,000",
        "BM_SpreadPickerOpened/10000/iterations:5/manual_time",
        "BM_SpreadPickerOpened/1000/iterations:5/manual_time", pinwick::bench::Figure::timePerIteration,
        "none yet");

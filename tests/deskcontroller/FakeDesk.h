#pragma once

#include "desk/DeskController.h"
#include "desk/DeskWindows.h"
#include "settings/CardColorsSetting.h"
#include "settings/EnlargeSizeSetting.h"
#include "settings/GridShapeSetting.h"
#include "settings/MemoryDefaultsStore.h"
#include "settings/Preferences.h"
#include "StoreTestSupport.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pinwick::test {

struct FakeWorld;

// The parts every stand-in window shares.
template <typename Base> class FakeWindowBase : public Base {
public:
    explicit FakeWindowBase(FakeWorld& world)
        : world(world)
    { }

    bool isVisible() const override { return visible; }
    bool isKey() const override;
    UpRect frame() const override { return liveFrame; }
    void setFrame(const UpRect& f, bool animate) override
    {
        liveFrame = f;
        frames.append({f, animate});
    }
    UpRect placed() const override { return placedFrame; }
    void setPlaced(const UpRect& f) override { placedFrame = f; }
    bool isDragging() const override { return dragging; }
    void setHoldsHover(bool holds) override { holdsHover = holds; }
    void orderFront() override;
    void orderOut() override { visible = false; }
    void makeKeyAndOrderFront() override;
    std::optional<EnlargeLimits> limits() const override { return currentLimits; }
    void setLimits(const std::optional<EnlargeLimits>& l) override { currentLimits = l; }
    std::optional<UpRect> hoverCornerRect() const override
    {
        if (!visible)
            return std::nullopt;
        return UpRect {placedFrame.maxX() - 60, placedFrame.maxY() - 30, 50, 20};
    }
    bool isComposing() const override { return composing; }
    void commitComposition() override
    {
        composing = false;
        if (onCommit)
            onCommit();
    }
    QWidget* widget() const override { return nullptr; }

    FakeWorld& world;
    bool visible = false;
    UpRect liveFrame;
    UpRect placedFrame;
    bool dragging = false;
    bool holdsHover = false;
    std::optional<EnlargeLimits> currentLimits;
    bool composing = false;
    // Runs when a composition is committed (the editor reports its text).
    std::function<void()> onCommit;
    struct FrameChange {
        UpRect frame;
        bool animated;
    };
    QList<FrameChange> frames;
};

class FakeCardWindow final : public FakeWindowBase<DeskCardWindow> {
public:
    FakeCardWindow(FakeWorld& world, CardID id, CardWindowHooks hooks, int view);
    ~FakeCardWindow() override;

    void apply(const CardFace& f, bool desktopFull, bool isEnlarged) override
    {
        face = f;
        full = desktopFull;
        enlarged = isEnlarged;
    }
    void focusEditor(const std::optional<EditorRange>& range) override { focused = range; }
    bool hoverShown() const override { return hover; }
    void setHoverShown(bool shown) override { hover = shown; }
    void pointerMoved(UpPoint at) override { pointer = at; }

    CardID id;
    CardWindowHooks hooks;
    // The card view inside: kept when the window is renewed.
    int view;
    std::optional<CardFace> face;
    bool full = false;
    bool enlarged = false;
    std::optional<std::optional<EditorRange>> focused;
    bool hover = false;
    std::optional<UpPoint> pointer;
};

class FakeStackWindow final : public FakeWindowBase<DeskStackWindow> {
public:
    FakeStackWindow(FakeWorld& world, StackWindowHooks hooks);
    ~FakeStackWindow() override;

    void setCardFrame(const UpRect& f) override { cardFrame = f; }
    void apply(const StackFace& f, const Arrangement& a, const Visibility& v,
        const std::optional<EnlargeLimits>& e) override
    {
        face = f;
        arrangement = a;
        visibility = v;
        enlarge = e;
    }
    bool pageIsEditing() const override { return editing; }
    std::optional<EditorRange> pageSelection() const override { return selection; }
    void focusPage(const std::optional<EditorRange>& range) override { focused = range; }
    void pointerMoved(UpPoint at, bool) override { pointer = at; }
    void closeArranger() override { ++arrangerCloses; }
    bool spreadPickerShown() const override { return picker.has_value(); }
    void showSpreadPicker(const SpreadPicker& p) override
    {
        picker = p;
        ++pickerShows;
    }
    void closeSpreadPicker() override { picker.reset(); }

    StackWindowHooks hooks;
    UpRect cardFrame;
    std::optional<StackFace> face;
    Arrangement arrangement;
    Visibility visibility;
    std::optional<EnlargeLimits> enlarge;
    bool editing = false;
    std::optional<EditorRange> selection;
    std::optional<std::optional<EditorRange>> focused;
    std::optional<UpPoint> pointer;
    int arrangerCloses = 0;
    std::optional<SpreadPicker> picker;
    int pickerShows = 0;
};

class FakeGuide final : public DeskSlotGuide {
public:
    explicit FakeGuide(FakeWorld& world);
    ~FakeGuide() override;
    UpRect frame() const override { return rect; }
    void setFrame(const UpRect& f) override { rect = f; }
    bool snaps() const override { return snapping; }
    void setSnaps(bool s) override { snapping = s; }
    bool isVisible() const override { return visible; }
    void orderFront() override { visible = true; }

    FakeWorld& world;
    UpRect rect;
    bool snapping = false;
    bool visible = false;
};

// A single-shot timer on the world's clock.
class FakeTimer final : public DeskTimer {
public:
    explicit FakeTimer(FakeWorld& world);
    ~FakeTimer() override;
    void start(std::chrono::milliseconds after, std::function<void()> run) override;
    void stop() override { due.reset(); }
    bool isActive() const override { return due.has_value(); }

    FakeWorld& world;
    std::optional<qint64> due;
    std::function<void()> run;
};

// A notice as the controller left it: open until the user or the controller closes it.
struct FakeNotice {
    AlertSpec alert;
    bool open = true;
};

// Everything the stand-ins share: the live windows, the key window, the
// clock, and the record of what the controller asked of the system.
struct FakeWorld {
    QList<FakeCardWindow*> cards;
    FakeStackWindow* stack = nullptr;
    FakeGuide* guide = nullptr;
    const void* key = nullptr;
    QStringList fronts; // card identities or "stack", in the order brought to the front
    int views = 0;
    int renewals = 0;

    qint64 clockMs = 0;
    QList<FakeTimer*> timers;
    // Moves the clock on, firing timers as they fall due.
    void advance(qint64 ms);

    // Every alert shown, notices among them.
    QList<AlertSpec> alerts;
    QList<std::shared_ptr<FakeNotice>> notices;
    int openNotices() const;
    // The user dismisses every open notice.
    void dismissNotices();
    std::function<int(const AlertSpec&)> answer = [](const AlertSpec&) { return 0; };
    int beeps = 0;
    QStringList announcements;
    int activations = 0;
    bool active = true;
    UpPoint pointer {-100, -100};
    std::optional<Screen> screen = Screen {UpRect {0, 0, 1512, 982}, UpRect {0, 0, 1512, 949}};
    QList<std::function<void()>> later;
    void runLater();
    // How long a large move may hold one turn; none: one step per turn.
    std::chrono::milliseconds moveTurn {30};

    FakeCardWindow* card(const CardID& id) const;
    DeskServices services();
    QString documentsFolder = QStringLiteral("/nonexistent-documents");
    // Where cards the folder could not take at the end are kept.
    QStringList rescuePlaces;
};

class FakeWindows final : public DeskWindows {
public:
    explicit FakeWindows(FakeWorld& world)
        : world(world)
    { }
    std::unique_ptr<DeskCardWindow> makeCardWindow(const CardID& id, CardWindowHooks hooks) override;
    std::unique_ptr<DeskCardWindow> renewCardWindow(std::unique_ptr<DeskCardWindow> old) override;
    std::unique_ptr<DeskStackWindow> makeStackWindow(StackWindowHooks hooks) override;
    std::unique_ptr<DeskSlotGuide> makeSlotGuide() override;
    FakeWorld& world;
};

// A controller over a real library in a fresh folder, with stand-in windows.
class DeskFixture {
public:
    DeskFixture();
    ~DeskFixture();

    // A card file in the notes folder before start: "<stem>.md", out on the
    // desktop at the slot when one is given, else stacked.
    void putCard(const QString& stem, const QString& markdown, std::optional<int> slot = std::nullopt);
    // The saved arrangement that puts the cards at their slots.
    void writeArrangement();
    // Starts the controller on the folder as it is now.
    DeskController& start();

    QString folder;
    std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();
    std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
    Preferences preferences {defaults};
    CardColorsSetting colors {preferences};
    GridShapeSetting gridShape {preferences};
    EnlargeSizeSetting enlargeSize {preferences};
    FakeWorld world;
    std::unique_ptr<DeskController> controller;
    QList<std::pair<QString, int>> placements;
    // Fails every write while set.
    bool writesFail = false;
};

Note noteOf(const QString& markdown);

} // namespace pinwick::test

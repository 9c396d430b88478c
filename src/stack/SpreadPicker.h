#pragma once

#include "model/Desk.h"
#include "model/Grid.h"
#include "model/Spread.h"

#include <QString>

#include <optional>

namespace pinwick {

// What the spread picker asks its owner to do.
class SpreadPickerAction {
public:
    enum class Case { spread, putBack, clear };

    static SpreadPickerAction spread(SpreadCells cells) { return SpreadPickerAction(Case::spread, cells); }
    static SpreadPickerAction putBack() { return SpreadPickerAction(Case::putBack, {}); }
    // Forget the waiting spread set.
    static SpreadPickerAction clear() { return SpreadPickerAction(Case::clear, {}); }

    Case which() const { return m_case; }
    SpreadCells cells() const { return m_cells; }

    friend bool operator==(const SpreadPickerAction&, const SpreadPickerAction&) = default;

private:
    SpreadPickerAction(Case c, SpreadCells cells)
        : m_case(c)
        , m_cells(cells)
    { }
    Case m_case;
    SpreadCells m_cells;
};

// The keys the picker understands.
class SpreadPickerKey {
public:
    enum class Case { move, toggle, launch, close };

    static SpreadPickerKey move(int columns, int rows, bool extending)
    {
        return SpreadPickerKey(Case::move, columns, rows, extending);
    }
    static SpreadPickerKey toggle() { return SpreadPickerKey(Case::toggle, 0, 0, false); }
    static SpreadPickerKey launch() { return SpreadPickerKey(Case::launch, 0, 0, false); }
    static SpreadPickerKey close() { return SpreadPickerKey(Case::close, 0, 0, false); }

    // From a Qt key (Qt::Key) and whether Shift is held: the arrows move (and
    // extend with Shift); Return and Enter launch, Space toggles and Escape
    // closes, each only without Shift. Nothing for any other key.
    static std::optional<SpreadPickerKey> from(int qtKey, bool shift);

    Case which() const { return m_case; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    bool extending() const { return m_extending; }

    friend bool operator==(const SpreadPickerKey&, const SpreadPickerKey&) = default;

private:
    SpreadPickerKey(Case c, int columns, int rows, bool extending)
        : m_case(c)
        , m_columns(columns)
        , m_rows(rows)
        , m_extending(extending)
    { }
    Case m_case;
    int m_columns;
    int m_rows;
    bool m_extending;
};

// The spread picker's value model: a small map of the slot grid on which the
// user picks cells for new cards, or sees where a waiting spread set comes
// back to. It never changes the desk; its effects tell the view what to do.
struct SpreadPicker {
    // A spread set waits (putBack; the flag tells that the stack sits on one
    // of its cells), or cells are being picked.
    struct Mode {
        enum class Case { putBack, pick };
        Case which = Case::pick;
        bool stackBlocks = false;

        static Mode pick() { return {}; }
        static Mode putBack(bool stackBlocks) { return {Case::putBack, stackBlocks}; }
        bool isPick() const { return which == Case::pick; }
        friend bool operator==(const Mode&, const Mode&) = default;
    };

    // The gesture in progress.
    struct Gesture {
        enum class Case { launching, dragging, extending, idle };
        Case which = Case::idle;
        bool over = false; // launching: the pointer is still over the stack's cell
        Slot from; // dragging
        Slot to; // dragging
        bool clears = false; // dragging: the pressed cell was selected
        Slot anchor; // extending
        SpreadCells base; // extending: the selection when the extension began

        static Gesture launching(bool over) { return Gesture {Case::launching, over, {}, {}, false, {}, {}}; }
        static Gesture dragging(Slot from, Slot to, bool clears)
        {
            return Gesture {Case::dragging, false, from, to, clears, {}, {}};
        }
        static Gesture extending(Slot anchor, SpreadCells base)
        {
            return Gesture {Case::extending, false, {}, {}, false, anchor, base};
        }
        static Gesture idle() { return {}; }
        friend bool operator==(const Gesture&, const Gesture&) = default;
    };

    // What the view must do after an operation.
    struct Effect {
        enum class Case { nothing, redraw, selectionChanged, beep, close, act };
        Case which = Case::nothing;
        std::optional<SpreadPickerAction> action; // act only

        static Effect nothing() { return {}; }
        static Effect redraw() { return {Case::redraw, {}}; }
        // Redraw and announce the new launch label.
        static Effect selectionChanged() { return {Case::selectionChanged, {}}; }
        static Effect beep() { return {Case::beep, {}}; }
        static Effect close() { return {Case::close, {}}; }
        static Effect act(SpreadPickerAction a) { return {Case::act, a}; }
        friend bool operator==(const Effect&, const Effect&) = default;
    };

    // How one cell is drawn.
    struct Look {
        enum class Case { stack, free, chosen, adding, dropping, noRoom, taken, outside };
        Case which = Case::free;
        std::optional<int> count; // stack only: the badge

        static Look stack(std::optional<int> count) { return {Case::stack, count}; }
        static Look of(Case c) { return {c, {}}; }
        friend bool operator==(const Look&, const Look&) = default;
    };

    Mode mode;
    Slot stackCell; // the cell the stack window occupies
    Occupancy room; // the shape, the taken slots and the number of cards out
    SpreadCells selection; // pick: the cells picked; put back: the cells it fills
    int comingBack = 0; // put back: how many cards come back
    SpreadCells heldBack; // put back: cells of the set with no room to come back to
    std::optional<Slot> focus; // the keyboard focus
    Gesture gesture;

    SpreadPicker(Mode mode, Slot stackCell, Occupancy room, SpreadCells selection = {}, int comingBack = 0,
        SpreadCells heldBack = {});
    // The picker for a desk, as it opens or is refreshed.
    explicit SpreadPicker(const Desk& desk);

    // Merges a picker freshly made from the changed desk; a selection in
    // progress survives, without cells that became taken or exceed the limit.
    void refresh(const SpreadPicker& fresh);

    Effect press(Slot cell);
    // The cell is already clamped into the grid; onGrid tells whether the pointer is over a cell at all.
    Effect drag(Slot cell, bool onGrid);
    Effect release();
    Effect click(Slot cell);
    Effect key(const SpreadPickerKey& key);

    // What the selection would be if the gesture ended now.
    SpreadCells preview() const;
    Look look(Slot cell) const;
    bool isReady() const;
    int count() const;
    QString buttonTitle() const;
    QString launchLabel() const;
    std::optional<QString> launchHelp() const;
    QString cellHelp(Slot cell) const;
    // "Row 2, column 3" for slot 7.
    static QString cellLabel(Slot cell);

    friend bool operator==(const SpreadPicker&, const SpreadPicker&) = default;

private:
    Effect launch() const;
    SpreadCells fitted(SpreadCells cells, const Occupancy& over) const;
    QString noRoomText() const;
};

} // namespace pinwick

/*
 * Describes where a tour hint points and what is ringed, as plain values that can be compared.
 * Anchor and RingTarget each pair a case with the data that case needs. Their constructors are
 * private, so new values come from the named functions, which keep case and data in step. Aim
 * joins one anchor with an optional ring.
 */
#pragma once

#include "stack/RibbonControl.h"

#include <QList>

#include <array>
#include <optional>

namespace pinwick {

// Which of the tour's reader cards.
enum class ReaderCard { popped, made };

namespace ReaderCardKinds {
// Written out by hand: a new enumerator must be added here too, and the array's size changed with
// it.
inline constexpr std::array<ReaderCard, 2> allCases = {ReaderCard::popped, ReaderCard::made};
}

// What the hint panel stands beside and points at.
class Anchor {
public:
    enum class Case { control, readerCard, stack, countBadge, pop, stackEdges };

    static Anchor control(RibbonControl c) { return Anchor(Case::control, c, {}); }
    // The first of these reader cards that can be measured.
    static Anchor readerCard(QList<ReaderCard> tried)
    {
        return Anchor(Case::readerCard, {}, std::move(tried));
    }
    static Anchor stack() { return Anchor(Case::stack, {}, {}); }
    static Anchor countBadge() { return Anchor(Case::countBadge, {}, {}); }
    static Anchor pop() { return Anchor(Case::pop, {}, {}); }
    static Anchor stackEdges() { return Anchor(Case::stackEdges, {}, {}); }

    Case which() const { return m_case; }
    // Means something only when which() is control; the other functions pass an empty initialiser,
    // so check the case first.
    RibbonControl ribbonControl() const { return m_control; }
    // Empty for every case but readerCard. The order matters, as earlier entries are preferred.
    const QList<ReaderCard>& readerCards() const { return m_readers; }

    // Compares the data of unused fields as well. This works because each function fills them the
    // same way, so two stack() anchors are equal.
    friend bool operator==(const Anchor&, const Anchor&) = default;

private:
    Anchor(Case c, RibbonControl control, QList<ReaderCard> readers)
        : m_case(c)
        , m_control(control)
        , m_readers(std::move(readers))
    { }
    Case m_case;
    RibbonControl m_control = RibbonControl::new_;
    QList<ReaderCard> m_readers;
};

// What the guide overlay rings.
class RingTarget {
public:
    enum class Case { control, stack, countBadge, stackCardButtons, readerCardButtons };

    // Holds no list, so unlike Anchor it can be built and compared at compile time.
    static constexpr RingTarget control(RibbonControl c) { return RingTarget(Case::control, c); }
    static constexpr RingTarget stack() { return RingTarget(Case::stack, {}); }
    static constexpr RingTarget countBadge() { return RingTarget(Case::countBadge, {}); }
    static constexpr RingTarget stackCardButtons() { return RingTarget(Case::stackCardButtons, {}); }
    static constexpr RingTarget readerCardButtons() { return RingTarget(Case::readerCardButtons, {}); }

    constexpr Case which() const { return m_case; }
    constexpr RibbonControl ribbonControl() const { return m_control; }

    friend constexpr bool operator==(RingTarget, RingTarget) = default;

private:
    constexpr RingTarget(Case c, RibbonControl control)
        : m_case(c)
        , m_control(control)
    { }
    Case m_case;
    RibbonControl m_control = RibbonControl::new_;
};

// By default it points at the stack and rings nothing.
struct Aim {
    Anchor anchor = Anchor::stack();
    std::optional<RingTarget> ring;
    friend bool operator==(const Aim&, const Aim&) = default;
};

} // namespace pinwick

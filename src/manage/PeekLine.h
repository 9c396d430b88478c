#pragma once

#include "model/Note.h"

#include <QList>

namespace pinwick {

// One line of a card's preview in the Manage Cards list.
struct PeekLine {
    class Marker {
    public:
        enum class Case { number, box, none, bullet };

        static constexpr Marker number(int n) { return Marker(Case::number, n, false); }
        static constexpr Marker box(bool done) { return Marker(Case::box, 0, done); }
        static constexpr Marker none() { return Marker(Case::none, 0, false); }
        static constexpr Marker bullet() { return Marker(Case::bullet, 0, false); }

        constexpr Case which() const { return m_case; }
        constexpr int value() const { return m_number; }
        constexpr bool done() const { return m_done; }
        friend constexpr bool operator==(Marker, Marker) = default;

    private:
        constexpr Marker(Case c, int n, bool done)
            : m_case(c)
            , m_number(n)
            , m_done(done)
        { }
        Case m_case;
        int m_number;
        bool m_done;
    };

    Marker marker = Marker::none();
    int level = 0;
    QList<Run> runs;

    // One line per body line; the title is not part of the preview.
    static QList<PeekLine> lines(const Note& note);

    friend bool operator==(const PeekLine&, const PeekLine&) = default;
};

} // namespace pinwick

#pragma once

#include "ink/Glyph.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <variant>

namespace pinwick {

// One line of tour text: plain text, glyph chips and key caps. The runs are
// normalised when the line is made: no empty text run, never two text runs in a row.
class TourLine {
public:
    struct Text {
        QString text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Chip {
        Glyph glyph;
        friend bool operator==(const Chip&, const Chip&) = default;
    };
    struct Key {
        QString text;
        friend bool operator==(const Key&, const Key&) = default;
    };
    using Run = std::variant<Text, Chip, Key>;

    // What a piece of a line may be written as: text, a glyph (a chip) or a key cap.
    class Piece {
    public:
        Piece(const char16_t* text)
            : m_run(Text {QString::fromUtf16(text)})
        { }
        Piece(const QString& text)
            : m_run(Text {text})
        { }
        Piece(Glyph glyph)
            : m_run(Chip {glyph})
        { }
        Piece(Key key)
            : m_run(std::move(key))
        { }
        const Run& run() const { return m_run; }

    private:
        Run m_run;
    };

    TourLine() = default;
    explicit TourLine(const QList<Run>& runs);
    TourLine(std::initializer_list<Piece> pieces);
    TourLine(const char16_t* text);
    TourLine(const QString& text);

    const QList<Run>& runs() const { return m_runs; }
    // The line as one plain text for accessibility.
    QString spoken() const;

    friend bool operator==(const TourLine&, const TourLine&) = default;

private:
    void append(const Run& run);
    QList<Run> m_runs;
};

} // namespace pinwick

#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <memory>

namespace pinwick {

namespace CardMarkdown {
class EarlierReads;
}

// The style bits of a run; the empty set is plain text.
struct Style {
    std::uint8_t rawValue = 0;

    static const Style plain;
    static const Style bold;
    static const Style italic;

    constexpr bool contains(Style s) const { return (rawValue & s.rawValue) == s.rawValue; }
    constexpr bool isPlain() const { return rawValue == 0; }
    constexpr Style operator|(Style s) const { return Style {std::uint8_t(rawValue | s.rawValue)}; }
    constexpr Style without(Style s) const { return Style {std::uint8_t(rawValue & ~s.rawValue)}; }
    friend constexpr bool operator==(Style, Style) = default;
};
inline constexpr Style Style::plain {0};
inline constexpr Style Style::bold {1};
inline constexpr Style Style::italic {2};

// A line's kind. The number of a numbered item is never stored.
class LineKind {
public:
    enum class Case : std::uint8_t { todo, text, bullet, numbered };

    static constexpr LineKind todo(bool done) { return LineKind(Case::todo, done); }
    static constexpr LineKind text() { return LineKind(Case::text, false); }
    static constexpr LineKind bullet() { return LineKind(Case::bullet, false); }
    static constexpr LineKind numbered() { return LineKind(Case::numbered, false); }

    constexpr LineKind() = default;
    constexpr Case which() const { return m_case; }
    constexpr bool done() const { return m_done; }
    constexpr bool isText() const { return m_case == Case::text; }
    constexpr bool isList() const { return m_case != Case::text; }
    constexpr bool isTodo() const { return m_case == Case::todo; }
    constexpr bool isNumbered() const { return m_case == Case::numbered; }

    friend constexpr auto operator<=>(LineKind, LineKind) = default;

private:
    constexpr LineKind(Case c, bool done)
        : m_case(c)
        , m_done(c == Case::todo && done)
    { }
    Case m_case = Case::text;
    bool m_done = false;
};

// A list depth, 0 to 2.
struct Level {
    int rawValue = 0;
    friend constexpr auto operator<=>(Level, Level) = default;
};

struct LineShape {
    LineKind kind;
    Level level;
    friend constexpr auto operator<=>(const LineShape&, const LineShape&) = default;
};
inline size_t qHash(const LineShape& shape, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(shape.kind.which()), shape.kind.done(), shape.level.rawValue);
}

struct Run {
    QString text;
    Style style;
    friend bool operator==(const Run&, const Run&) = default;
};

// One body line: its text, and the style of each stretch of it. Its runs are
// always normalised: no empty run, no two neighbours with the same style, no
// styled run starting or ending in white space. The text is kept whole, so
// that a line costs one string however many runs it has.
class Line {
public:
    Line() = default;
    Line(LineShape shape, const QList<Run>& runs);

    const LineShape& shape() const { return m_shape; }
    // Built on each call; forEachRun walks them without copying.
    QList<Run> runs() const;
    qsizetype runCount() const { return m_ends.isEmpty() ? (m_text.isEmpty() ? 0 : 1) : m_ends.size(); }
    const QString& text() const { return m_text; }
    bool isBlank() const;

    // Calls f(QStringView text, Style style) for each run in order.
    template <typename F> void forEachRun(F&& f) const
    {
        if (m_ends.isEmpty()) {
            if (!m_text.isEmpty())
                f(QStringView(m_text), Style::plain);
            return;
        }
        qsizetype start = 0;
        for (const RunEnd& end : m_ends) {
            f(QStringView(m_text).sliced(start, end.at() - start), end.style());
            start = end.at();
        }
    }

    // Where a run ends in the text, and its style, in one word: a line of
    // one-letter runs keeps eight bytes a run.
    class RunEnd {
    public:
        RunEnd() = default;
        RunEnd(qsizetype at, Style style)
            : m_word((quint64(at) << 2) | (style.rawValue & 3))
        { }
        qsizetype at() const { return qsizetype(m_word >> 2); }
        Style style() const { return Style {std::uint8_t(m_word & 3)}; }
        friend bool operator==(const RunEnd&, const RunEnd&) = default;

    private:
        quint64 m_word = 0;
    };

    friend bool operator==(const Line&, const Line&) = default;
    // Where each run ends; empty when the line is one plain run or has no text.
    const QList<RunEnd>& runEnds() const { return m_ends; }

private:
    friend struct Note;
    Line(LineShape shape, QString text, QList<RunEnd> ends);

    LineShape m_shape;
    QString m_text;
    // Empty when the whole line is one plain run, or has no text.
    QList<RunEnd> m_ends;
};

// A card's text: a title and body lines, with one Markdown form.
struct Note {
    QString header;
    QList<Line> body;
    // The file text the note was read from or written as, when there is one:
    // a save writes in its form (byte-order mark, line ends, front matter)
    // and keeps the lines the edit left alone as they were written. It is no
    // part of what the card says, so notes compare without it.
    QString source = {};
    // The note as its source read, sharing its lines: a note written unchanged
    // gives its source back without reading it again.
    std::shared_ptr<const Note> asRead = {};
    // Files the note was saved as before `source`, oldest first: a line the
    // card has back as one of them held it (an edit undone) is written as it
    // was there, so the file is those bytes again.
    QStringList earlier = {};
    // What the earlier files read as, kept by the saves that read them; none
    // keeps nothing, and each save reads the files it needs.
    std::shared_ptr<CardMarkdown::EarlierReads> earlierReads = {};

    static Note blank() { return {}; }

    // Never fails: every text reads as some note. The note keeps the text as
    // its source.
    static Note fromMarkdown(const QString& markdown);
    static Note fromMarkdown(QStringView markdown) { return fromMarkdown(markdown.toString()); }
    // In the form of the source, when there is one.
    QString markdown() const;

    // Body lines without line ends; levels not yet tidied.
    static QList<Line> bodyLines(const QList<QStringView>& lines);
    static QList<Line> bodyLines(const QStringList& lines);
    // Levels recomputed by tidyLevels.
    static QList<Line> tidied(const QList<Line>& lines);
    // One Markdown string per line, without line ends.
    static QStringList markdownLines(const QList<Line>& lines);
    static QList<Run> parseInline(QStringView text);

    bool isBlank() const;

    friend bool operator==(const Note& a, const Note& b) { return a.header == b.header && a.body == b.body; }
};

} // namespace pinwick

// Lists of runs and lines move their items with memcpy when they grow.
Q_DECLARE_TYPEINFO(pinwick::Run, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(pinwick::Line, Q_RELOCATABLE_TYPE);

#pragma once

// Markdown inside one line of a card file, in both directions: emphasis,
// escapes, and what other programs keep as written (code spans, addresses).
// The grammar's characters are all ASCII, so the reader and the writer walk
// UTF-16 units rather than grapheme clusters: a combining mark after a star or
// a backslash must not glue onto it, or an escaped star or a marker would not
// read back as it was written.

#include "model/Note.h"
#include "text/Text.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace pinwick::CardMarkdown {

inline bool isWhiteUnit(QChar c)
{
    // Every White_Space character lies in the BMP; a surrogate is never one.
    return text::isWhiteSpace(c.unicode());
}

// The 32 printable ASCII characters that are neither letters, digits nor space.
inline bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
        || (u >= 0x7B && u <= 0x7E);
}

// Most pieces are a few units long, where a call to memcpy costs more than
// the copy: two moves that may overlap cover any length up to twice their width.
inline QChar* copyUnits(const QChar* from, qsizetype n, QChar* to)
{
    const auto move = [](const QChar* f, QChar* t, auto word) {
        std::memcpy(&word, f, sizeof word);
        std::memcpy(static_cast<void*>(t), &word, sizeof word);
    };
#if defined(__SSE2__)
    if (n >= 8 && n <= 32) {
        for (qsizetype k = 0; k + 8 < n; k += 8)
            move(from + k, to + k, __m128i {});
        move(from + n - 8, to + n - 8, __m128i {});
        return to + n;
    }
#endif
    if (n >= 8) {
        std::memcpy(static_cast<void*>(to), from, size_t(n) * sizeof(QChar));
    } else if (n >= 4) {
        move(from, to, quint64 {});
        move(from + n - 4, to + n - 4, quint64 {});
    } else if (n >= 2) {
        move(from, to, quint32 {});
        move(from + n - 2, to + n - 2, quint32 {});
    } else if (n == 1) {
        *to = *from;
    }
    return to + n;
}

inline bool isAsciiLetter(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

inline bool isAsciiAlnum(char16_t u)
{
    return isAsciiLetter(u) || (u >= u'0' && u <= u'9');
}

inline qsizetype runOf(QStringView s, qsizetype at, char16_t c)
{
    qsizetype end = at;
    while (end < s.size() && s[end] == c)
        ++end;
    return end - at;
}

// Where the runs of a line end, as the reader or a caller's runs add them to
// the line's text: white space at the ends of a styled stretch goes plain,
// empty stretches drop, and neighbours of one style join. The text itself
// never changes; only the ends move.
class RunEnds {
public:
    // The stretch of `text` from the last end up to `end` has `style`.
    [[gnu::always_inline]] void add(QStringView text, qsizetype end, Style style)
    {
        if (!style.isPlain()) {
            qsizetype start = m_end;
            qsizetype stop = end;
            while (start < stop && isWhiteUnit(text[start]))
                ++start;
            while (stop > start && isWhiteUnit(text[stop - 1]))
                --stop;
            addPiece(start, Style::plain);
            addPiece(stop, style);
        }
        addPiece(end, Style::plain);
    }

    // A line that is one plain run keeps no ends; any other keeps exactly
    // as many as it has, since lines stay in memory while the card is loaded.
    QList<Line::RunEnd> take() const
    {
        if (m_ends.size() == 1 && m_ends.first().style().isPlain())
            return {};
        return QList<Line::RunEnd>(m_ends.begin(), m_ends.end());
    }

private:
    void addPiece(qsizetype end, Style style)
    {
        if (end == m_end)
            return;
        if (!m_ends.isEmpty() && m_ends.last().style() == style)
            m_ends.last() = {end, style};
        else
            m_ends.append({end, style});
        m_end = end;
    }

    QVarLengthArray<Line::RunEnd, 64> m_ends;
    qsizetype m_end = 0;
};

struct Inline {
    QString text;
    QList<Line::RunEnd> ends;
};

// Where one unit of read text was written: `start` to `end` in the Markdown
// it was read from. `joined`: it belongs to the same piece kept as written
// (a code span, an address) as the unit before it.
struct UnitSource {
    qsizetype start = 0;
    qsizetype end = 0;
    bool joined = false;
};
using UnitSources = QList<UnitSource>;

Inline readInline(QStringView s);
// The same, with where each unit of the text was written.
Inline readInline(QStringView s, UnitSources& sources);

// What other programs keep whole at a "<": an address or a link destination;
// the end just past it, or -1.
qsizetype angleEnd(QStringView s, qsizetype at);

struct Span {
    qsizetype start = -1;
    qsizetype end = -1;
    explicit operator bool() const { return start >= 0; }
};

// A bare web address whose ":" of "://" or "." of "www." is at `at`,
// starting no earlier than `from` and ending before a cell border.
Span bareAddress(QStringView s, qsizetype at, qsizetype from);

// A bare e-mail address, as other programs link it, whose "@" is at `at`,
// starting no earlier than `from`.
Span bareMail(QStringView s, qsizetype at, qsizetype from);

// The end of a link's "(destination "title")" whose "(" is at `at`, just
// past its ")", or -1. Other programs read no emphasis in it.
qsizetype linkTailEnd(QStringView s, qsizetype at);

// What the writer takes whole in a line of plain text: code spans,
// addresses in angle brackets, link destinations and bare web and e-mail
// addresses.
QList<Span> wholePieces(QStringView s);

// In a table row (a line with a "|" that no backslash escapes) an escaped bar
// stays as written: other programs read it as a bar inside a cell, and once
// the backslash is gone it cannot be told from a cell's border.
class PipeRule {
public:
    explicit PipeRule(QStringView line)
        : m_line(line)
    { }
    bool keepsEscapedBars()
    {
        if (m_keeps < 0) {
            m_keeps = 0;
            for (qsizetype i = 0; (i = m_line.indexOf(u'|', i)) >= 0; ++i) {
                if (i == 0 || m_line[i - 1] != u'\\') {
                    m_keeps = 1;
                    break;
                }
            }
        }
        return m_keeps == 1;
    }

private:
    QStringView m_line;
    int m_keeps = -1;
};

// The stars written around a run: two for bold, one for italic, three for
// both. Written around every run, so inline.
inline qsizetype markerLength(Style style)
{
    return (style.contains(Style::bold) ? 2 : 0) + (style.contains(Style::italic) ? 1 : 0);
}

// What the writer may have to escape.
inline bool isWriterMark(char16_t u)
{
    return text::isOneOf<u'\\', u'*', u'_', u'`', u'<', u'&', u':', u'.', u']'>(u);
}
// The first of them at or after `from`, or s.size().
inline qsizetype nextWriterMark(QStringView s, qsizetype from)
{
    return text::indexOfAny<u'\\', u'*', u'_', u'`', u'<', u'&', u':', u'.', u']'>(s, from);
}

// What the writer needs to know of the line it writes.
struct LineContext {
    explicit LineContext(QStringView text)
        : pipes(text)
    { }
    PipeRule pipes;
    bool whole = true; // code spans and addresses may go whole
    bool check = false; // something was met that the reader may take whole
};

// Writes Markdown straight into the string, making room once per line rather
// than at every piece: the writer's pieces are many and small.
class MarkdownOut {
public:
    // What a line usually takes: its text, a marker, a few escapes.
    static qsizetype expected(const Line& line) { return line.text().size() + 2 * line.runCount() + 16; }

    explicit MarkdownOut(qsizetype expected) { grow(expected); }

    // The most a line can take: indentation, a marker with a number of ten
    // digits, an escape before the text, every unit escaped, the markers of
    // each run, and the line end.
    static qsizetype most(const Line& line)
    {
        return 8 + 12 + 1 + 2 * line.text().size() + 6 * line.runCount() + 2;
    }
    void makeRoomFor(const Line& line) { makeRoom(most(line)); }
    void makeRoom(qsizetype units)
    {
        if (m_end - m_at < units)
            grow(size() + std::max(units, size()));
    }

    qsizetype size() const { return m_at - m_start; }
    QStringView written(qsizetype from) const { return QStringView(m_start + from, m_at); }

    void put(char16_t c) { *m_at++ = QChar(c); }
    // A marker: a few units.
    void put(QStringView s)
    {
        for (const QChar c : s)
            *m_at++ = c;
    }
    void putSpaces(qsizetype n) { m_at = std::fill_n(m_at, n, QChar(u' ')); }
    void putStars(qsizetype n)
    {
        for (qsizetype k = 0; k < n; ++k)
            *m_at++ = QChar(u'*');
    }
    void putNumber(int n)
    {
        QChar digits[12];
        QChar* end = digits + std::size(digits);
        QChar* d = end;
        unsigned value = unsigned(std::max(n, 0));
        do {
            *--d = QChar(char16_t(u'0' + value % 10));
            value /= 10;
        } while (value != 0);
        m_at = std::copy(d, end, m_at);
    }
    // Text as the reader reads it back, and as other Markdown programs show
    // it: a backslash before whatever they would take for markup. Code spans
    // and web addresses go whole, unless `whole` is off.
    void putEscaped(QStringView s, LineContext& line)
    {
        // Most runs are a word or two with no mark at all.
        if (s.size() < 8) {
            qsizetype i = 0;
            for (; i < s.size() && !isWriterMark(s[i].unicode()); ++i)
                *m_at++ = s[i];
            if (i < s.size())
                putMarked(s, i, line);
            return;
        }
        putMarked(s, 0, line);
    }
    // From `start` on, where a mark may be.
    [[gnu::noinline]] void putMarked(QStringView s, qsizetype start, LineContext& line);
    void putRun(QStringView text, Style style, LineContext& line)
    {
        // A styled run never starts or ends in white space, so the markers hug it.
        const qsizetype n = markerLength(style);
        putStars(n);
        putEscaped(text, line);
        putStars(n);
    }
    void putWhole(QStringView s) { m_at = copyUnits(s.data(), s.size(), m_at); }
    // A run with no mark to escape.
    void putRunWhole(QStringView text, Style style)
    {
        const qsizetype n = markerLength(style);
        putStars(n);
        putWhole(text);
        putStars(n);
    }
    void truncate(qsizetype size) { m_at = m_start + size; }
    void insert(qsizetype at, char16_t c)
    {
        std::copy_backward(m_start + at, m_at, m_at + 1);
        m_start[at] = QChar(c);
        ++m_at;
    }

    QString take()
    {
        m_text.truncate(size());
        return std::move(m_text);
    }

private:
    void grow(qsizetype capacity)
    {
        const qsizetype at = size();
        m_text.resize(capacity);
        m_start = m_text.data();
        m_at = m_start + at;
        m_end = m_start + capacity;
    }

    QString m_text;
    QChar* m_start = nullptr;
    QChar* m_at = nullptr;
    QChar* m_end = nullptr;
};

} // namespace pinwick::CardMarkdown

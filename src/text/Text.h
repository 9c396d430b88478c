#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The string rules every subsystem shares. "Characters" are grapheme
// clusters, "white space" is Unicode White_Space, offsets are UTF-16 units.
namespace pinwick::text {

bool isWhiteSpaceBeyondAscii(char32_t c);
// Unicode White_Space (categories Zs, Zl, Zp plus U+0009-U+000D and U+0085).
// Inline for ASCII: the Markdown reader and writer ask for every unit.
inline bool isWhiteSpace(char32_t c)
{
    if (c < 0x80) // U+0009-U+000D and U+0020, as bits
        return c <= 0x20 && ((std::uint64_t(0x100003E00) >> c) & 1) != 0;
    return isWhiteSpaceBeyondAscii(c);
}
// Reads the code point at i (a lone surrogate stands for itself).
char32_t codePointAt(QStringView s, qsizetype i);
bool isWhiteSpaceAt(QStringView s, qsizetype i);
// True for the empty string too.
bool isAllWhiteSpace(QStringView s);
// An ASCII digit 0-9.
bool isAsciiDigit(QChar c);

// Drops leading and trailing U+0009 and category Zs (not line breaks).
QStringView trimSpacesAndTabs(QStringView s);
// Drops leading and trailing White_Space.
QStringView trimWhiteSpace(QStringView s);

// Grapheme clusters, by our own rules (Qt 6.4 cuts clusters after Indic, Thai, Khmer, Tibetan and Myanmar
// text of the same script run, surrogate pairs too): UTF-16 offsets of every cluster boundary, 0 and
// s.size() included; never inside a surrogate pair.
QList<qsizetype> graphemeBoundaries(QStringView s);
// The first cluster boundary after `from`, which must be one (or s.size()).
qsizetype nextGraphemeBoundary(QStringView s, qsizetype from);
// Where `at` lies between whole characters of a window of a longer text, whose ends are the text's where
// `startsText` and `endsText` say so: `at` itself when it is a cluster boundary, else the boundary before
// it (or after it, `forward`); nothing when the window shows too little of the text around `at` to tell.
// Looks as far as the character reaches, and no further.
std::optional<qsizetype> wholeCharacterEdgeIn(
    QStringView window, qsizetype at, bool forward, bool startsText, bool endsText);
// How the word keys of Qt's editor see a UTF-16 unit: white space, one of the ASCII marks that stand
// between words (all but the underscore), or part of a word.
enum class WordUnit { space, mark, letter };
WordUnit wordUnit(char16_t u);
// Each lone surrogate made U+FFFD, as UTF-8 writes it.
QString withoutLoneSurrogates(QString s);
// The longest prefix of whole clusters with at most maxClusters clusters
// and at most maxUtf8Bytes bytes of UTF-8 (a negative limit means none).
QString clipGraphemes(QStringView s, qsizetype maxClusters, qsizetype maxUtf8Bytes = -1);

// Ordinary string order: Unicode code points, never UTF-16 units.
int compareCodePoints(QStringView a, QStringView b);
inline bool codePointLess(QStringView a, QStringView b)
{
    return compareCodePoints(a, b) < 0;
}
struct CodePointLess {
    bool operator()(const QString& a, const QString& b) const { return codePointLess(a, b); }
};

// Strict UTF-8: nothing when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

// Splits at LF, CR, CR LF (one break), VT, FF, U+0085, U+2028 and U+2029,
// keeping empty lines; "" gives one empty line.
QList<QStringView> splitLines(QStringView s);
bool isLineBreak(QChar c);

template <char16_t... Units> inline bool isOneOf(char16_t u)
{
    return ((u == Units) || ...);
}

#if defined(__SSE2__)
// Two bits for each of the eight units at `at` that is one of Units.
template <char16_t... Units> inline int unitMask(const char16_t* at)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi16(x, _mm_set1_epi16(short(Units))))), ...);
    return _mm_movemask_epi8(hits);
}

// From `from` on, at least eight units from the end: eight at a time, and
// the last few in the last eight.
template <char16_t... Units> [[gnu::noinline]] qsizetype indexOfAnyFar(QStringView s, qsizetype from)
{
    const char16_t* units = s.utf16();
    const qsizetype size = s.size();
    qsizetype i = from;
    for (; i + 8 <= size; i += 8) {
        if (const int mask = unitMask<Units...>(units + i))
            return i + std::countr_zero(unsigned(mask)) / 2;
    }
    if (i == size)
        return size;
    const int mask = unitMask<Units...>(units + size - 8) >> (2 * (i - (size - 8)));
    return mask ? i + std::countr_zero(unsigned(mask)) / 2 : size;
}
#endif

// The index of the first unit at or after from that is one of Units, or
// s.size(): the Markdown reader and writer look for their few ASCII marks in
// every line. The first eight units inline, since the next mark is often
// close; then eight at a time.
template <char16_t... Units> inline qsizetype indexOfAny(QStringView s, qsizetype from)
{
    const qsizetype size = s.size();
    if (from >= size)
        return size;
#if defined(__SSE2__)
    if (size >= 8) {
        // The eight units from `from`, or the last eight less those before it.
        const qsizetype at = std::min(from, size - 8);
        if (const int mask = unitMask<Units...>(s.utf16() + at) >> (2 * (from - at)))
            return from + std::countr_zero(unsigned(mask)) / 2;
        return from + 8 >= size ? size : indexOfAnyFar<Units...>(s, from + 8);
    }
#endif
    for (qsizetype i = from; i < size; ++i) {
        if (isOneOf<Units...>(s[i].unicode()))
            return i;
    }
    return size;
}

// The lines of a text one at a time, cut as splitLines cuts them, for
// readers that keep no list of lines.
class LineWalk {
public:
    explicit LineWalk(QStringView s)
        : m_text(s)
    { }
    bool atEnd() const { return m_at > m_text.size(); }
    // Nothing is left but, after a final break, the empty last line.
    bool atLastEmpty() const { return m_at >= m_text.size(); }
    QStringView next();
    // The break after the line next() gave last: one or two units, or empty at the end.
    QStringView lastBreak() const
    {
        return m_text.sliced(m_breakAt, std::min(m_at, m_text.size()) - m_breakAt);
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
    qsizetype m_breakAt = 0;
};

} // namespace pinwick::text

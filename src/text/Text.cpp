/*
 * Classifies, trims, compares, clips, decodes and splits UTF-16 text. The two trims and splitLines
 * return views into the caller's text, which must therefore outlive the results; clipGraphemes,
 * withoutLoneSurrogates and decodeUtf8Strict return strings. LineWalk keeps its place between
 * calls: next() stores where the break starts in m_breakAt and where the following line starts in
 * m_at, and splitLines calls it until atEnd() holds.
 */
#include "text/Text.h"

#include <QStringDecoder>

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pinwick::text {

bool isWhiteSpaceBeyondAscii(char32_t c)
{
    // QChar::isSpace covers exactly Zs, Zl, Zp, U+0009-U+000D and U+0085.
    return QChar::isSpace(c);
}

// The index must lie inside s. At the second half of a pair this gives the low surrogate alone,
// since it never looks back.
char32_t codePointAt(QStringView s, qsizetype i)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[i + 1]);
    return c.unicode();
}

bool isWhiteSpaceAt(QStringView s, qsizetype i)
{
    return isWhiteSpace(codePointAt(s, i));
}

bool isAllWhiteSpace(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        // White space never lies outside the BMP, so a surrogate is not space.
        if (!isWhiteSpace(s[i].unicode()))
            return false;
    }
    return true;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

namespace {

bool isSpaceOrTab(QChar c)
{
    return c.unicode() == u'\t' || c.category() == QChar::Separator_Space;
}

template <typename Pred> QStringView trimBy(QStringView s, Pred pred)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && pred(s[start]))
        ++start;
    // Testing end against start keeps a string that matches throughout from being trimmed past
    // itself: both meet at its size and the view is empty.
    while (end > start && pred(s[end - 1]))
        --end;
    return s.sliced(start, end - start);
}

} // namespace

QStringView trimSpacesAndTabs(QStringView s)
{
    return trimBy(s, isSpaceOrTab);
}

QStringView trimWhiteSpace(QStringView s)
{
    return trimBy(s, [](QChar c) { return isWhiteSpace(c.unicode()); });
}

WordUnit wordUnit(char16_t u)
{
    if (isWhiteSpace(u))
        return WordUnit::space;
    // The underscore lies in the range from [ to `, so the return below takes it out again. Units
    // beyond ASCII that are not white space, surrogates included, count as letters.
    const bool mark = (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`')
        || (u >= u'{' && u <= u'~');
    return mark && u != u'_' ? WordUnit::mark : WordUnit::letter;
}

QString withoutLoneSurrogates(QString s)
{
    // Read without detaching: most text has none.
    const QString& read = s;
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QChar c = read[i];
        if (!c.isSurrogate())
            continue;
        // A proper pair is stepped over whole, or its low half would be taken for a lone one on
        // the next turn.
        if (c.isHighSurrogate() && i + 1 < read.size() && read[i + 1].isLowSurrogate())
            ++i;
        else
            s[i] = QChar::ReplacementCharacter;
    }
    return s;
}

QString clipGraphemes(QStringView s, qsizetype maxClusters, qsizetype maxUtf8Bytes)
{
    const QList<qsizetype> bounds = graphemeBoundaries(s);
    qsizetype end = 0;
    qsizetype bytes = 0;
    // bounds[k] ends the k-th cluster, so k is also the count of clusters taken if this one fits.
    // With "éé" and a limit of 3 bytes, the first takes 2, the second would make 4, and the result
    // is one "é".
    for (qsizetype k = 1; k < bounds.size(); ++k) {
        if (maxClusters >= 0 && k > maxClusters)
            break;
        const qsizetype clusterBytes = s.sliced(bounds[k - 1], bounds[k] - bounds[k - 1]).toUtf8().size();
        if (maxUtf8Bytes >= 0 && bytes + clusterBytes > maxUtf8Bytes)
            break;
        bytes += clusterBytes;
        end = bounds[k];
    }
    return s.first(end).toString();
}

int compareCodePoints(QStringView a, QStringView b)
{
    // UTF-16 order equals code-point order except between surrogates and
    // U+E000...U+FFFF, so only the first differing units need a fix-up.
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Moves surrogates above U+E000-U+FFFF while keeping the order within each group. U+FFFD
    // becomes 0xF7FD and the high surrogate 0xD83D becomes 0xF83D, so U+FFFD sorts before U+1F600,
    // as its code point does.
    const auto rank = [](char16_t u) -> char32_t {
        if (u >= 0xE000)
            return u - 0x800;
        if (u >= 0xD800)
            return u + 0x2000;
        return u;
    };
    return rank(a[i].unicode()) < rank(b[i].unicode()) ? -1 : 1;
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    // A leading byte-order mark is kept: a file written back keeps it.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Ask only after the conversion to QString above, which does the decoding. Stateless makes a
    // sequence cut off at the end an error too, instead of being kept for a further call.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

#if defined(__SSE2__)
namespace {

// Eight UTF-16 units at a time: a mask with two bits for each unit.
__m128i eightUnits(const char16_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

int firstUnitOf(int mask)
{
    // The mask must not be zero. A first hit in unit 3 sets bits 6 and 7, and 6 / 2 gives 3.
    return std::countr_zero(unsigned(mask)) / 2;
}

} // namespace
#endif

// Call only while atEnd() is false: after the last line m_at is size + 1, which is no valid start
// for a slice.
QStringView LineWalk::next()
{
    const qsizetype start = m_at;
    const qsizetype size = m_text.size();
    const char16_t* units = m_text.utf16();
    for (qsizetype i = start; i < size; ++i) {
#if defined(__SSE2__)
        // Skip eight units at a time while none is U+0000-U+000D, U+0085,
        // U+2028 or U+2029.
        const __m128i lastLow = _mm_set1_epi16(0x0D);
        const __m128i nextLine = _mm_set1_epi16(0x85);
        const __m128i separators = _mm_set1_epi16(0x2029);
        const __m128i one = _mm_set1_epi16(1);
        const __m128i zero = _mm_setzero_si128();
        for (; i + 8 <= size; i += 8) {
            const __m128i x = eightUnits(units + i);
            // Saturating subtraction leaves zero for every unit up to 0x0D. That also catches
            // U+0000-U+0009, which isLineBreak turns down below before the scan goes on one unit
            // later.
            const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(x, lastLow), zero);
            // Setting the lowest bit makes U+2028 equal U+2029, so one comparison finds both.
            const __m128i other = _mm_or_si128(
                _mm_cmpeq_epi16(x, nextLine), _mm_cmpeq_epi16(_mm_or_si128(x, one), separators));
            const int mask = _mm_movemask_epi8(_mm_or_si128(low, other));
            if (mask != 0) {
                i += firstUnitOf(mask);
                break;
            }
        }
        // When the blocks of eight end exactly at the end of the text, there is no unit left to
        // read.
        if (i == size)
            break;
#endif
        const char16_t u = units[i];
        if (!isLineBreak(QChar(u)))
            continue;
        m_breakAt = i;
        m_at = i + 1;
        if (u == u'\r' && m_at < size && units[m_at] == u'\n')
            ++m_at;
        return m_text.sliced(start, i - start);
    }
    m_breakAt = size;
    // One past the size tells a finished walk from a text that ends in a break, where m_at equals
    // size and one empty line is still due.
    m_at = size + 1;
    return m_text.sliced(start);
}

QList<QStringView> splitLines(QStringView s)
{
    QList<QStringView> lines;
    for (LineWalk walk(s); !walk.atEnd();)
        lines.append(walk.next());
    return lines;
}

} // namespace pinwick::text

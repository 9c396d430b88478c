/*
 * Reads one text into runs of bold and italic in a single pass from left to right. Escaped
 * characters, code spans and plain text gather in a buffer, while a string of stars closes styles,
 * opens them or stays as text, depending on the spaces around it. A style opens when enough stars
 * follow that could close one, and the count of those steps over escapes and code spans with the
 * same helpers as the pass, so both agree on which stars are text. A change of style flushes the
 * buffer under the style that held before it.
 */
#pragma once

#include "model/Note.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

namespace pinwick::test {

// What a program that knows nothing of the walk's tokenisation would write:
// the grammar word for word, with the look-ahead rescanning the rest of the
// text for every star run. The reader must give exactly its results.
inline QList<Run> referenceParseInline(QStringView s)
{
    const auto isPunct = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
            || (u >= 0x7B && u <= 0x7E);
    };
    const auto isWhite = [](QChar c) { return QChar::isSpace(c.unicode()); };
    // A code span, from a string of backticks to the next string of as many,
    // is taken as written: the end just past it, or -1.
    const auto ticksAt = [&](qsizetype j) {
        qsizetype k = j;
        while (k < s.size() && s[k] == u'`')
            ++k;
        return k - j;
    };
    const auto codeSpanEnd = [&](qsizetype j) {
        const qsizetype n = ticksAt(j);
        // Strings of another length are jumped whole, so that their tail is not taken for a match:
        // in two ticks, a, one tick, b, two ticks, the single tick at 3 is passed and the pair at
        // 5 ends the span at 7.
        for (qsizetype k = j + n; k < s.size();) {
            const qsizetype m = ticksAt(k);
            if (m == n)
                return k + m;
            k += m == 0 ? 1 : m;
        }
        return qsizetype(-1);
    };
    const auto closersAhead = [&](qsizetype from) {
        qsizetype sum = 0;
        qsizetype j = from;
        while (j < s.size()) {
            if (s[j] == u'\\' && j + 1 < s.size() && isPunct(s[j + 1])) {
                j += 2;
            } else if (s[j] == u'`') {
                const qsizetype end = codeSpanEnd(j);
                j = end < 0 ? j + ticksAt(j) : end;
            } else if (s[j] == u'*') {
                qsizetype k = j;
                while (k < s.size() && s[k] == u'*')
                    ++k;
                // A string of stars with white space before it cannot close, so its stars do not
                // count.
                if (j != 0 && !isWhite(s[j - 1]))
                    sum += k - j;
                j = k;
            } else {
                ++j;
            }
        }
        return sum;
    };

    QList<Run> runs;
    QString buffer;
    bool bold = false;
    bool italic = false;
    const auto styleOf = [](bool b, bool i) { return Style {std::uint8_t((b ? 1 : 0) | (i ? 2 : 0))}; };
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == u'\\' && i + 1 < s.size() && isPunct(s[i + 1])) {
            buffer += s[i + 1];
            i += 2;
            continue;
        }
        if (s[i] == u'`') {
            const qsizetype end = codeSpanEnd(i);
            const qsizetype stop = end < 0 ? i + ticksAt(i) : end;
            buffer += s.sliced(i, stop - i);
            i = stop;
            continue;
        }
        if (s[i] != u'*') {
            buffer += s[i];
            ++i;
            continue;
        }
        qsizetype after = i;
        while (after < s.size() && s[after] == u'*')
            ++after;
        qsizetype n = after - i;
        const bool spaceBefore = i == 0 || isWhite(s[i - 1]);
        const bool spaceAfter = after == s.size() || isWhite(s[after]);
        const Style old = styleOf(bold, italic);
        const bool atStart = i == 0;
        i = after;
        if (atStart && after == s.size()) {
            buffer += QString(n, u'*');
            continue;
        }
        qsizetype closers = 0;
        // Stars with white space after them can close but not open: closers stays 0, and both
        // opening tests below fail. With text on both sides they close first, and what is left of
        // n may open again.
        if (!spaceAfter) {
            closers = closersAhead(after);
            if (!spaceBefore) {
                if (n >= 2 && bold) {
                    bold = false;
                    n -= 2;
                }
                if (n > 0 && italic) {
                    italic = false;
                    n -= 1;
                }
            }
        } else if (spaceBefore) {
            buffer += QString(n, u'*');
            continue;
        } else if (bold && n >= 2) {
            bold = false;
            n -= 2;
            if (n > 0 && italic) {
                italic = false;
                n -= 1;
            }
        } else if (bold && n == 1 && italic) {
            italic = false;
            n = 0;
        } else if (!bold && italic && n >= 1) {
            italic = false;
            n -= 1;
        } else {
            buffer += QString(n, u'*');
            continue;
        }
        if (!bold && n >= 2 && closers >= 2) {
            bold = true;
            n -= 2;
        }
        if (closers >= 1 && !italic && n >= 1) {
            italic = true;
            n -= 1;
        }
        // In "*a**b*" the middle pair closes italic with one star and opens it with the other, so
        // the style is the old one and "ab" comes out as a single italic run.
        if (styleOf(bold, italic) != old) {
            if (!buffer.isEmpty())
                runs.append({buffer, old});
            buffer.clear();
        }
        buffer += QString(n, u'*');
    }
    if (!buffer.isEmpty())
        runs.append({buffer, styleOf(bold, italic)});
    return Line(LineShape {}, runs).runs();
}

} // namespace pinwick::test

#include "model/InlineMarkdown.h"

#include <cstdint>

namespace pinwick::CardMarkdown {

namespace {

// What other Markdown programs keep as written inside a line: code spans,
// addresses in angle brackets and bare web addresses. The reader takes them
// whole, with no escapes and no emphasis, and the writer writes them whole.

// The end of the code span whose opening backticks, `ticks` of them, start at
// `at`: just past the next string of exactly as many backticks, or -1.
qsizetype codeSpanEnd(QStringView s, qsizetype at, qsizetype ticks)
{
    for (qsizetype j = at + ticks; (j = s.indexOf(u'`', j)) >= 0;) {
        const qsizetype n = runOf(s, j, u'`');
        if (n == ticks)
            return j + n;
        j += n;
    }
    return -1;
}

// Opening backtick strings that found no closer: none of the same length will
// find one further on, so a line of unmatched backticks is not rescanned.
class OpenTicks {
public:
    qsizetype spanEnd(QStringView s, qsizetype at, qsizetype ticks)
    {
        const quint64 bit = ticks <= 64 ? quint64(1) << (ticks - 1) : 0;
        if (m_unmatched & bit)
            return -1;
        const qsizetype end = codeSpanEnd(s, at, ticks);
        if (end < 0)
            m_unmatched |= bit;
        return end;
    }

private:
    quint64 m_unmatched = 0;
};

// "<scheme:address>" or "<name@host>" starting at the "<" at `at`: the end
// just past the ">", or -1.
qsizetype autolinkEnd(QStringView s, qsizetype at)
{
    const qsizetype size = s.size();
    qsizetype i = at + 1;
    if (i < size && isAsciiLetter(s[i].unicode())) {
        qsizetype j = i + 1;
        while (j < size && j - i < 32
            && (isAsciiAlnum(s[j].unicode()) || s[j] == u'+' || s[j] == u'.' || s[j] == u'-'))
            ++j;
        if (j - i >= 2 && j < size && s[j] == u':') {
            for (++j; j < size; ++j) {
                const char16_t u = s[j].unicode();
                if (u == u'>')
                    return j + 1;
                if (u <= 0x20 || u == 0x7F || u == u'<')
                    break;
            }
        }
    }
    // An e-mail address.
    const auto isLocal = [](char16_t u) {
        return isAsciiAlnum(u) || (u < 0x80 && QStringView(u".!#$%&'*+/=?^_`{|}~-").contains(QChar(u)));
    };
    qsizetype j = i;
    while (j < size && isLocal(s[j].unicode()))
        ++j;
    if (j == i || j >= size || s[j] != u'@')
        return -1;
    for (;;) {
        // One label of the host, after the "@" or a ".".
        const qsizetype label = ++j;
        qsizetype k = label;
        while (k < size && k - label < 63 && (isAsciiAlnum(s[k].unicode()) || s[k] == u'-'))
            ++k;
        if (k == label || s[label] == u'-' || s[k - 1] == u'-' || k >= size)
            return -1;
        if (s[k] == u'>')
            return k + 1;
        if (s[k] != u'.')
            return -1;
        j = k;
    }
}

// A link destination in angle brackets, as in "[a](<b c.md>)", whose "<" is
// at `at`: the end just past the ">", or -1.
qsizetype destinationEnd(QStringView s, qsizetype at)
{
    if (at < 2 || s[at - 1] != u'(' || s[at - 2] != u']')
        return -1;
    for (qsizetype j = at + 1; j < s.size(); ++j) {
        if (s[j] == u'>')
            return j + 1;
        if (s[j] == u'<')
            return -1;
        if (s[j] == u'\\')
            ++j;
    }
    return -1;
}

bool endsWith(QStringView s, qsizetype at, QStringView word)
{
    return at >= word.size() && s.sliced(at - word.size(), word.size()) == word;
}

} // namespace

qsizetype angleEnd(QStringView s, qsizetype at)
{
    const qsizetype end = destinationEnd(s, at);
    return end >= 0 ? end : autolinkEnd(s, at);
}

// A bare web address, as other programs link it, whose ":" of "://" or "."
// of "www." is at `at`; it starts no earlier than `from`.
Span bareAddress(QStringView s, qsizetype at, qsizetype from)
{
    const qsizetype size = s.size();
    qsizetype start = 0;
    qsizetype host = 0;
    if (s[at] == u':') {
        if (at + 2 >= size || s[at + 1] != u'/' || s[at + 2] != u'/')
            return {};
        if (endsWith(s, at, u"https"))
            start = at - 5;
        else if (endsWith(s, at, u"http"))
            start = at - 4;
        else if (endsWith(s, at, u"ftp"))
            start = at - 3;
        else
            return {};
        host = at + 3;
    } else {
        if (!endsWith(s, at, u"www"))
            return {};
        start = at - 3;
        host = at + 1;
    }
    if (start < from)
        return {};
    if (start > 0) {
        const QChar before = s[start - 1];
        if (!isWhiteUnit(before) && before != u'*' && before != u'_' && before != u'~' && before != u'(')
            return {};
    }
    if (host >= size || !(s[host].isLetterOrNumber() || s[host].isSurrogate()))
        return {};
    // A bar that no backslash escapes ends it: the line is taken for a table
    // row, and other programs split a row into cells before they look for
    // addresses.
    qsizetype end = host;
    while (end < size && !isWhiteUnit(s[end]) && s[end] != u'<' && (s[end] != u'|' || s[end - 1] == u'\\'))
        ++end;
    // Closing punctuation belongs to the sentence, and a closing parenthesis
    // to the address only when it has its opening one.
    qsizetype unopened = s.sliced(start, end - start).count(u')') - s.sliced(start, end - start).count(u'(');
    while (end > host) {
        const QChar last = s[end - 1];
        if (last == u')' && unopened > 0)
            --unopened;
        else if (!QStringView(u"?!.,:*_~").contains(last))
            break;
        --end;
    }
    return {start, end};
}

namespace {

bool isMailLocal(char16_t u)
{
    return isAsciiAlnum(u) || u == u'.' || u == u'+' || u == u'-' || u == u'_';
}

bool isMailHost(char16_t u)
{
    return isAsciiAlnum(u) || u == u'.' || u == u'-' || u == u'_';
}

} // namespace

// As other programs link one in plain text: a name of letters, digits and
// ".+-_", an "@", and a host with a dot in it that ends in a letter; a dot
// after it belongs to the sentence.
Span bareMail(QStringView s, qsizetype at, qsizetype from)
{
    qsizetype start = at;
    while (start > from && isMailLocal(s[start - 1].unicode()))
        --start;
    if (start == at)
        return {};
    qsizetype end = at + 1;
    while (end < s.size() && isMailHost(s[end].unicode()))
        ++end;
    while (end > at + 1 && s[end - 1] == u'.')
        --end;
    const QStringView host = s.sliced(at + 1, end - at - 1);
    if (!host.contains(u'.') || host.contains(u"..") || !isAsciiLetter(host.back().unicode()))
        return {};
    return {start, end};
}

qsizetype linkTailEnd(QStringView s, qsizetype at)
{
    const qsizetype size = s.size();
    const auto skipSpaces = [&](qsizetype i) {
        while (i < size && (s[i] == u' ' || s[i] == u'\t'))
            ++i;
        return i;
    };
    const auto escapes
        = [&](qsizetype i) { return s[i] == u'\\' && i + 1 < size && isAsciiPunctuation(s[i + 1]); };
    qsizetype i = skipSpaces(at + 1);
    if (i < size && s[i] == u'<') {
        for (++i; i < size && s[i] != u'>'; ++i) {
            if (s[i] == u'<')
                return -1;
            if (escapes(i))
                ++i;
        }
        if (i >= size)
            return -1;
        ++i;
    } else {
        // Parentheses inside the destination come in pairs, or escaped.
        int depth = 0;
        for (; i < size && s[i].unicode() > 0x20 && s[i].unicode() != 0x7F; ++i) {
            if (escapes(i))
                ++i;
            else if (s[i] == u'(')
                ++depth;
            else if (s[i] == u')' && depth-- == 0)
                break;
        }
    }
    const qsizetype afterDestination = i;
    i = skipSpaces(i);
    if (i > afterDestination && i < size && (s[i] == u'"' || s[i] == u'\'' || s[i] == u'(')) {
        const QChar closer = s[i] == u'(' ? QChar(u')') : s[i];
        qsizetype close = i + 1;
        for (; close < size && s[close] != closer; ++close) {
            if (escapes(close))
                ++close;
            else if (closer == u')' && s[close] == u'(')
                return -1;
        }
        if (close >= size)
            return -1;
        i = skipSpaces(close + 1);
    }
    return i < size && s[i] == u')' ? i + 1 : -1;
}

QList<Span> wholePieces(QStringView s)
{
    QList<Span> pieces;
    OpenTicks ticks;
    qsizetype from = 0;
    for (qsizetype i = text::indexOfAny<u'`', u'<', u':', u'.', u'@'>(s, 0); i < s.size();
         i = text::indexOfAny<u'`', u'<', u':', u'.', u'@'>(s, i)) {
        qsizetype end = -1;
        qsizetype start = i;
        if (s[i] == u'`') {
            const qsizetype n = runOf(s, i, u'`');
            end = ticks.spanEnd(s, i, n);
            if (end < 0)
                i += n;
        } else if (s[i] == u'<') {
            end = angleEnd(s, i);
            if (end < 0)
                ++i;
        } else if (const Span address = s[i] == u'@' ? bareMail(s, i, from) : bareAddress(s, i, from)) {
            start = address.start;
            end = address.end;
        } else {
            ++i;
            continue;
        }
        if (end < 0)
            continue;
        pieces.append({start, end});
        i = from = end;
    }
    return pieces;
}

namespace {

// An escape, a star run, a piece kept as written or a bracket, as the inline
// walk meets it. A link's text is a world of its own for emphasis: its stars
// pair only with each other, as other programs read them.
struct Token {
    enum Kind : std::uint8_t { escape, stars, whole, bracket, linkOpen, linkClose };
    qsizetype start = 0;
    qsizetype length = 0;
    Kind kind = escape;
    qsizetype closersAfter = 0; // closing stars in the star runs after this one
};

// The units where the reader's walk may stop.
qsizetype nextMark(QStringView s, qsizetype from)
{
    return text::indexOfAny<u'*', u'\\', u'`', u'<', u':', u'.', u'[', u']'>(s, from);
}

// Keeps no record of where units were written.
struct NoRecord {
    void copied(qsizetype, qsizetype, bool) { }
    void escaped(qsizetype) { }
};

// Records where each unit of the text was written.
struct Record {
    UnitSources& sources;
    void copied(qsizetype from, qsizetype n, bool joined)
    {
        for (qsizetype k = 0; k < n; ++k)
            sources.append({from + k, from + k + 1, joined && k > 0});
    }
    void escaped(qsizetype at) { sources.append({at, at + 2, false}); }
};

template <typename Recorder> Inline readInlineWith(QStringView s, Recorder record)
{
    const qsizetype size = s.size();
    const qsizetype first = nextMark(s, 0);
    if (first == size) {
        record.copied(0, size, false);
        return {s.toString(), {}};
    }

    // The walk below and every look-ahead from the end of a star run share one
    // tokenisation (escapes, star runs, whole pieces, other units), so the
    // stars that can close are summed once, from the end backwards, instead of
    // being rescanned for every star run: a long line of stars stays linear.
    QVarLengthArray<Token, 32> tokens;
    PipeRule pipes(s);
    OpenTicks ticks;
    qsizetype from = 0; // the end of the last token
    const auto add = [&](qsizetype start, qsizetype end, Token::Kind kind) {
        tokens.append({start, end - start, kind, 0});
        from = end;
        return end;
    };
    // The "[" that a "]" may close, innermost last; a link's text holds no
    // other link, so a link puts out the "[" before it that no "!" leads.
    struct Bracket {
        qsizetype token;
        bool image;
    };
    QVarLengthArray<Bracket, 8> brackets;
    qsizetype activeFrom = 0; // the "[" below it that no "!" leads are put out
    for (qsizetype i = first; i < size; i = nextMark(s, i)) {
        switch (s[i].unicode()) {
        case u'[': {
            const bool escapedBang = !tokens.isEmpty() && tokens.last().kind == Token::escape
                && tokens.last().start + tokens.last().length == i;
            brackets.append({tokens.size(), i > 0 && s[i - 1] == u'!' && !escapedBang});
            tokens.append({i, 1, Token::bracket, 0});
            ++i;
            break;
        }
        case u']': {
            if (brackets.isEmpty()) {
                ++i;
                break;
            }
            const Bracket open = brackets.back();
            brackets.removeLast();
            const bool active = open.image || brackets.size() >= activeFrom;
            activeFrom = std::min(activeFrom, brackets.size());
            const qsizetype end = active && i + 1 < size && s[i + 1] == u'(' ? linkTailEnd(s, i + 1) : -1;
            if (end < 0) {
                ++i;
                break;
            }
            tokens[open.token].kind = Token::linkOpen;
            tokens.append({i, 1, Token::linkClose, 0});
            i = add(i + 1, end, Token::whole);
            if (!open.image)
                activeFrom = brackets.size();
            break;
        }
        case u'\\':
            if (i + 1 < size && isAsciiPunctuation(s[i + 1]))
                i = s[i + 1] == u'|' && pipes.keepsEscapedBars() ? i + 2 : add(i, i + 2, Token::escape);
            else
                ++i; // a backslash before no punctuation is text
            break;
        case u'*':
            i = add(i, i + runOf(s, i, u'*'), Token::stars);
            break;
        case u'`': {
            const qsizetype n = runOf(s, i, u'`');
            const qsizetype end = ticks.spanEnd(s, i, n);
            i = end < 0 ? i + n : add(i, end, Token::whole);
            break;
        }
        case u'<': {
            const qsizetype end = angleEnd(s, i);
            i = end < 0 ? i + 1 : add(i, end, Token::whole);
            break;
        }
        default: { // ':' or '.'
            const Span address = bareAddress(s, i, from);
            i = address ? add(address.start, address.end, Token::whole) : i + 1;
            break;
        }
        }
    }
    qsizetype sum = 0;
    QVarLengthArray<qsizetype, 8> outside; // the sums outside the links around
    for (qsizetype k = tokens.size(); k-- > 0;) {
        Token& t = tokens[k];
        if (t.kind == Token::linkClose) {
            outside.append(sum);
            sum = 0;
            continue;
        }
        if (t.kind == Token::linkOpen) {
            sum = outside.back();
            outside.removeLast();
            continue;
        }
        t.closersAfter = sum;
        if (t.kind == Token::stars && t.start != 0 && !isWhiteUnit(s[t.start - 1]))
            sum += t.length;
    }

    // A run can only end at a star run.
    // Escapes only shrink the text, so it is written straight into room for all of it.
    Inline result {QString(size, Qt::Uninitialized), {}};
    QChar* const start = result.text.data();
    QChar* out = start;
    const auto written = [&] { return QStringView(start, out); };
    // Literal stars: the last `n` of the run from `at`.
    const auto appendStars = [&out, &record](qsizetype at, qsizetype n) {
        out = std::fill_n(out, n, QChar(u'*'));
        record.copied(at, n, false);
    };
    RunEnds ends;
    Style style;
    // In a link's text, the style around the link, which no star there closes.
    QVarLengthArray<Style, 8> floors;
    qsizetype i = 0;
    for (const Token& run : tokens) {
        // The text between tokens goes over whole.
        out = copyUnits(s.data() + i, run.start - i, out);
        record.copied(i, run.start - i, false);
        i = run.start;
        // A bracket is text: it goes over with the text after it.
        if (run.kind == Token::bracket)
            continue;
        if (run.kind == Token::linkOpen) {
            floors.append(style);
            continue;
        }
        if (run.kind == Token::linkClose) {
            // What the link's text opened and left open ends with it.
            const Style floor = floors.back();
            floors.removeLast();
            if (style != floor)
                ends.add(written(), out - start, style);
            style = floor;
            continue;
        }
        if (run.kind == Token::escape) {
            *out++ = s[i + 1];
            record.escaped(i);
            i += 2;
            continue;
        }
        if (run.kind == Token::whole) {
            out = copyUnits(s.data() + i, run.length, out);
            record.copied(i, run.length, true);
            i += run.length;
            continue;
        }
        const qsizetype closersAhead = run.closersAfter;
        qsizetype n = run.length;
        const qsizetype after = i + n;
        const bool spaceBefore = i == 0 || isWhiteUnit(s[i - 1]);
        const bool spaceAfter = after == size || isWhiteUnit(s[after]);
        const Style before = style;
        const Style closable = floors.isEmpty() ? style : style.without(floors.last());
        i = after;

        if (run.start == 0 && after == size) {
            appendStars(run.start, n);
            continue;
        }

        qsizetype closers = 0;
        if (!spaceAfter) {
            closers = closersAhead;
            if (!spaceBefore) {
                if (n >= 2 && closable.contains(Style::bold)) {
                    style = style.without(Style::bold);
                    n -= 2;
                }
                if (n > 0 && closable.contains(Style::italic)) {
                    style = style.without(Style::italic);
                    n -= 1;
                }
            }
        } else {
            if (spaceBefore) {
                appendStars(run.start, n);
                continue;
            }
            const bool bold = closable.contains(Style::bold);
            const bool italic = closable.contains(Style::italic);
            if (bold && n >= 2) {
                style = style.without(Style::bold);
                n -= 2;
                if (n > 0 && italic) {
                    style = style.without(Style::italic);
                    n -= 1;
                }
            } else if (bold && n == 1 && italic) {
                style = style.without(Style::italic);
                n = 0;
            } else if (!bold && italic && n >= 1) {
                style = style.without(Style::italic);
                n -= 1;
            } else {
                appendStars(run.start, n);
                continue;
            }
        }

        // Open.
        if (!style.contains(Style::bold) && n >= 2 && closers >= 2) {
            style = style | Style::bold;
            n -= 2;
        }
        if (closers >= 1 && !style.contains(Style::italic) && n >= 1) {
            style = style | Style::italic;
            n -= 1;
        }
        if (style != before)
            ends.add(written(), out - start, before);
        if (n > 0)
            appendStars(after - n, n);
    }
    out = copyUnits(s.data() + i, size - i, out);
    record.copied(i, size - i, false);
    ends.add(written(), out - start, style);
    result.text.truncate(out - start);
    result.ends = ends.take();
    return result;
}

} // namespace

Inline readInline(QStringView s)
{
    return readInlineWith(s, NoRecord {});
}

Inline readInline(QStringView s, UnitSources& sources)
{
    sources.clear();
    return readInlineWith(s, Record {sources});
}

namespace {

// "&name;", "&#123;" or "&#x1F;" after the "&": what other programs show as
// the character it names.
bool startsEntity(QStringView s)
{
    qsizetype i = 0;
    if (s.startsWith(u'#')) {
        i = s.size() > 1 && (s[1] == u'x' || s[1] == u'X') ? 2 : 1;
        const qsizetype digits = i;
        const bool hex = i == 2;
        while (i < s.size() && i - digits < 8
            && (text::isAsciiDigit(s[i]) || (hex && isAsciiAlnum(s[i].unicode()) && s[i].toLower() <= u'f')))
            ++i;
        return i > digits && i < s.size() && s[i] == u';';
    }
    while (i < s.size() && i < 32 && isAsciiAlnum(s[i].unicode()))
        ++i;
    return i > 0 && isAsciiLetter(s[0].unicode()) && i < s.size() && s[i] == u';';
}

} // namespace

void MarkdownOut::putMarked(QStringView s, qsizetype start, LineContext& line)
{
    const qsizetype size = s.size();
    OpenTicks ticks;
    qsizetype from = 0; // where the last mark's handling ended
    qsizetype afterAddress = -1; // the end of the last web address written whole
    for (qsizetype i = start;;) {
        qsizetype at = i;
        if (size - i < 8) {
            // Most runs are a word or two: copy while looking.
            for (; at < size && !isWriterMark(s[at].unicode()); ++at)
                *m_at++ = s[at];
        } else {
            at = nextWriterMark(s, i);
            m_at = copyUnits(s.data() + i, at - i, m_at);
        }
        if (at == size)
            return;
        i = at;
        const char16_t c = s[i].unicode();
        switch (c) {
        case u'\\':
            if (i + 1 < size && s[i + 1] == u'|' && line.pipes.keepsEscapedBars()) {
                put(u"\\|");
                i += 2;
            } else {
                put(u"\\\\");
                ++i;
            }
            break;
        case u'*':
            if (i == afterAddress) {
                // Right after a web address: a backslash there would join the address.
                const qsizetype n = runOf(s, i, u'*');
                for (qsizetype k = 0; k < n; ++k)
                    put(u'*');
                i += n;
                break;
            }
            put(u"\\*");
            ++i;
            break;
        case u'_': {
            // Underscores inside a word are never emphasis, nor are they
            // escaped right after a web address, where a backslash would
            // join the address.
            const qsizetype n = runOf(s, i, u'_');
            const bool inWord = i == afterAddress
                || (i > 0 && i + n < size && s[i - 1].isLetterOrNumber() && s[i + n].isLetterOrNumber());
            for (qsizetype k = 0; k < n; ++k) {
                if (!inWord)
                    put(u'\\');
                put(u'_');
            }
            i += n;
            break;
        }
        case u'`': {
            line.check = true;
            const qsizetype n = runOf(s, i, u'`');
            const qsizetype end = line.whole ? ticks.spanEnd(s, i, n) : -1;
            if (end >= 0) {
                m_at = copyUnits(s.data() + i, end - i, m_at);
                i = end;
            } else {
                for (qsizetype k = 0; k < n; ++k)
                    put(u"\\`");
                i += n;
            }
            break;
        }
        case u'<': {
            line.check = true;
            const qsizetype end = line.whole ? angleEnd(s, i) : -1;
            if (end >= 0) {
                m_at = copyUnits(s.data() + i, end - i, m_at);
                i = end;
                break;
            }
            // What could start a tag, a comment or an address.
            const char16_t next = i + 1 < size ? s[i + 1].unicode() : 0;
            if (!line.whole || isAsciiAlnum(next) || next == u'/' || next == u'!' || next == u'?')
                put(u'\\');
            put(u'<');
            ++i;
            break;
        }
        case u']': {
            // A link's destination and title go as they stand: other
            // programs read no emphasis there. Where they may not, the link
            // is broken, so that no reader takes it for one.
            put(u']');
            ++i;
            if (i == size || s[i] != u'(')
                break;
            line.check = true;
            const qsizetype end = line.whole ? linkTailEnd(s, i) : -1;
            if (end >= 0) {
                m_at = copyUnits(s.data() + i, end - i, m_at);
                i = end;
            } else if (!line.whole) {
                put(u"\\(");
                ++i;
            }
            break;
        }
        case u'&':
            if (startsEntity(s.sliced(i + 1)))
                put(u'\\');
            put(u'&');
            ++i;
            break;
        default: { // ':' or '.'
            const Span address = bareAddress(s, i, from);
            if (!address) {
                put(c);
                ++i;
                continue; // not a mark here: what came before still counts
            }
            line.check = true;
            if (line.whole) {
                m_at = copyUnits(s.data() + i, address.end - i, m_at);
                i = address.end;
                afterAddress = i;
            } else {
                // Breaks the address, so that no reader takes it whole.
                put(u'\\');
                put(c);
                ++i;
            }
            break;
        }
        }
        from = i;
    }
}

} // namespace pinwick::CardMarkdown

/*
 * Turns HTML into note lines in two passes: the markup is first cut into a flat list of start
 * tags, end tags and decoded text, then a builder consumes these tokens in order. No tree is made;
 * nesting lives in the builder's stacks of open lists, items and inline styles, and in counters
 * for skipped and preformatted regions. Text gathers as styled runs until a line-breaking tag
 * flushes them, and the flush gives the line the shape of the innermost item if that item has no
 * line yet. Finishing must follow the last token, since it flushes leftover text and closes items
 * still open.
 */
#include "editor/HTMLReader.h"

#include "text/Text.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pinwick::HTMLReader {

namespace {

// Elements whose text is dropped. Lookups here and in the other tag sets are case-sensitive and
// rely on the tokenizer having lower-cased the names.
const QSet<QString>& skipped()
{
    static const QSet<QString> set {u"head"_s, u"script"_s, u"style"_s, u"title"_s, u"template"_s};
    return set;
}

// Tags that end the current line both where they open and where they close. Lists, items, "pre"
// and "br" are absent because the builder handles them in branches of their own. Table cells are
// in the set, so each cell with content becomes its own line.
const QSet<QString>& blocks()
{
    static const QSet<QString> set {u"p"_s, u"div"_s, u"h1"_s, u"h2"_s, u"h3"_s, u"h4"_s, u"h5"_s, u"h6"_s,
        u"blockquote"_s, u"table"_s, u"tr"_s, u"td"_s, u"th"_s, u"thead"_s, u"tbody"_s, u"tfoot"_s,
        u"section"_s, u"article"_s, u"header"_s, u"footer"_s, u"hr"_s, u"figure"_s, u"figcaption"_s,
        u"caption"_s, u"dl"_s, u"dt"_s, u"dd"_s, u"form"_s, u"details"_s, u"summary"_s, u"aside"_s, u"nav"_s,
        u"main"_s, u"address"_s};
    return set;
}

// Tags that leave the line unbroken but may carry a style. Only b, strong, i and em mean something
// by name; the others are tracked because their "style" attribute can still set bold or italic.
const QSet<QString>& inlineTags()
{
    static const QSet<QString> set {u"b"_s, u"strong"_s, u"i"_s, u"em"_s, u"span"_s, u"font"_s, u"a"_s,
        u"code"_s, u"u"_s, u"mark"_s, u"small"_s, u"s"_s, u"sub"_s, u"sup"_s};
    return set;
}

const QHash<QString, QString>& entities()
{
    static const QHash<QString, QString> table {
        {u"amp"_s, u"&"_s},
        {u"lt"_s, u"<"_s},
        {u"gt"_s, u">"_s},
        {u"quot"_s, u"\""_s},
        {u"apos"_s, u"'"_s},
        {u"nbsp"_s, u"\u00A0"_s},
        {u"bull"_s, u"\u2022"_s},
        {u"middot"_s, u"\u00B7"_s},
        {u"ndash"_s, u"\u2013"_s},
        {u"mdash"_s, u"\u2014"_s},
        {u"hellip"_s, u"\u2026"_s},
        {u"lsquo"_s, u"\u2018"_s},
        {u"rsquo"_s, u"\u2019"_s},
        {u"ldquo"_s, u"\u201C"_s},
        {u"rdquo"_s, u"\u201D"_s},
    };
    return table;
}

bool isSpace(QChar c)
{
    return c.isSpace();
}

// The colon lets a prefixed name such as "o:p" be read whole; cut at the colon it would pass for a
// tag "o" with an attribute.
bool isTagNameChar(QChar c)
{
    return c.isLetter() || c.isDigit() || c == u'-' || c == u':';
}

// The white space that HTML collapses. The no-break space is not among it.
bool isCollapsible(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool hasNonWhiteSpace(QStringView s)
{
    return !text::isAllWhiteSpace(s);
}

// A number of a character reference, or nothing when it does not read as an
// unsigned 32-bit integer.
std::optional<quint32> readNumber(QStringView digits, int base)
{
    if (digits.startsWith(u'+'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        if (d < 0)
            return std::nullopt;
        // The limit is tested after every digit, so the value before the next multiplication is at
        // most 0xFFFFFFFF and the 64-bit product cannot overflow, however long the digit string
        // is.
        value = value * base + d;
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return quint32(value);
}

// Reads "#x41" or "#65" as "A". Surrogates and numbers above 0x10FFFF give nothing, because they
// are not characters, and the caller then keeps the reference as it was written.
std::optional<QString> numericReference(QStringView name)
{
    std::optional<quint32> number;
    if (name.size() >= 3 && name[0] == u'#' && (name[1] == u'x' || name[1] == u'X'))
        number = readNumber(name.sliced(2), 16);
    else if (name.size() >= 2 && name[0] == u'#')
        number = readNumber(name.sliced(1), 10);
    if (!number || (*number >= 0xD800 && *number <= 0xDFFF) || *number > 0x10FFFF)
        return std::nullopt;
    // A NUL must never reach a note.
    if (*number == 0)
        return QString(QChar::ReplacementCharacter);
    const char32_t scalar = *number;
    return QString::fromUcs4(&scalar, 1);
}

} // namespace

QString decode(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    // The ";" is looked for within twelve characters (grapheme clusters).
    const QList<qsizetype> bounds = text::graphemeBoundaries(text);
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    qsizetype cluster = 0; // index into bounds at or after i
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out += text.sliced(i);
            break;
        }
        out += text.sliced(i, amp - i);
        // The cluster index only moves forward along with the ampersands, so the boundaries are
        // walked once for the whole text rather than once per reference.
        while (cluster < bounds.size() && bounds[cluster] < amp)
            ++cluster;
        // The window is counted from the ampersand itself, and near the end of the text it is cut
        // to what is left.
        const qsizetype windowEnd = cluster + 12 < bounds.size() ? bounds[cluster + 12] : text.size();
        const qsizetype semicolon = text.first(windowEnd).indexOf(u';', amp + 1);
        if (semicolon < 0) {
            // Without a semicolon in reach only the ampersand is copied, and the scan resumes
            // right after it, so "AT&T" comes through unchanged and a later reference is still
            // found.
            out += u'&';
            i = amp + 1;
            continue;
        }
        const QStringView name = text.sliced(amp + 1, semicolon - amp - 1);
        // Names match in any case, so "&AMP;" works like "&amp;". A name that is neither in the
        // table nor numeric is copied through with its ampersand and semicolon.
        const auto entity = entities().constFind(name.toString().toLower());
        if (entity != entities().constEnd())
            out += *entity;
        else if (const std::optional<QString> character = numericReference(name))
            out += *character;
        else
            out += text.sliced(amp, semicolon - amp + 1);
        i = semicolon + 1;
    }
    return out;
}

QList<Token> tokens(QStringView html)
{
    QList<Token> result;
    // Raw text waiting to be decoded. It is held back until markup is met, so that a reference is
    // decoded whole and a stray "<" stays in the same text token as its neighbours.
    QString pending;
    auto flushText = [&] {
        if (!pending.isEmpty()) {
            QString decoded = decode(pending);
            if (!decoded.isEmpty())
                result.append(Text {decoded});
            pending.clear();
        }
    };
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html[i];
        // A "<" as the very last character is text; this test also guarantees that html[i + 1]
        // exists in the checks below.
        if (c != u'<' || i + 1 == n) {
            pending += c;
            ++i;
            continue;
        }
        // Must come before the general "<!" case, which would end the comment at the first ">"
        // inside it. An unclosed comment swallows the rest of the input.
        if (html.sliced(i).startsWith(u"<!--")) {
            flushText();
            const qsizetype close = html.indexOf(u"-->", i + 4);
            i = close < 0 ? n : close + 3;
            continue;
        }
        if (html[i + 1] == u'!' || html[i + 1] == u'?') {
            flushText();
            const qsizetype close = html.indexOf(u'>', i + 2);
            i = close < 0 ? n : close + 1;
            continue;
        }
        const bool isEnd = html[i + 1] == u'/';
        const qsizetype nameStart = isEnd ? i + 2 : i + 1;
        // A tag needs a letter right after "<" or "</". In "a < b" or "</3" the "<" is therefore
        // kept as text and reading goes on with the next character.
        if (nameStart >= n || !html[nameStart].isLetter()) {
            pending += c;
            ++i;
            continue;
        }
        flushText();
        qsizetype j = nameStart;
        while (j < n && isTagNameChar(html[j]))
            ++j;
        const QString name = html.sliced(nameStart, j - nameStart).toString().toLower();
        QMap<QString, QString> attributes;
        // Reads attributes up to the closing ">". A ">" inside a quoted value does not end the
        // tag, because the quoted branch jumps straight to the matching quote. A slash between
        // attributes is skipped like white space, so "<br/>" gives a plain start tag.
        while (j < n && html[j] != u'>') {
            if (isSpace(html[j]) || html[j] == u'/') {
                ++j;
                continue;
            }
            const qsizetype attrStart = j;
            while (j < n && !isSpace(html[j]) && html[j] != u'=' && html[j] != u'>' && html[j] != u'/')
                ++j;
            const QString attrName = html.sliced(attrStart, j - attrStart).toString().toLower();
            // Looks ahead with k so that white space around "=" is accepted. If no "=" follows,
            // the attribute keeps an empty value, which is how a bare "checked" is recorded.
            qsizetype k = j;
            while (k < n && isSpace(html[k]))
                ++k;
            QString value;
            if (k < n && html[k] == u'=') {
                ++k;
                while (k < n && isSpace(html[k]))
                    ++k;
                if (k < n && (html[k] == u'"' || html[k] == u'\'')) {
                    const QChar quote = html[k];
                    const qsizetype close = html.indexOf(quote, k + 1);
                    // A quote that is never closed makes the value run to the end of the input.
                    const qsizetype valueEnd = close < 0 ? n : close;
                    value = decode(html.sliced(k + 1, valueEnd - k - 1));
                    j = close < 0 ? n : close + 1;
                } else {
                    qsizetype valueEnd = k;
                    // An unquoted value ends only at white space or ">", so slashes stay in it, as
                    // in href=a/b.
                    while (valueEnd < n && !isSpace(html[valueEnd]) && html[valueEnd] != u'>')
                        ++valueEnd;
                    value = decode(html.sliced(k, valueEnd - k));
                    j = valueEnd;
                }
            } else {
                j = k;
            }
            if (!attrName.isEmpty())
                attributes.insert(attrName, value);
            else if (j == attrStart)
                ++j; // nothing read: never stand still
        }
        // A tag cut off by the end of the input still yields its token below. Attributes on an end
        // tag are parsed only to find its ">" and are then dropped.
        i = j < n ? j + 1 : n;
        if (isEnd)
            result.append(EndTag {name});
        else
            result.append(StartTag {name, attributes});
    }
    flushText();
    return result;
}

QList<Line> lines(QStringView html)
{
    Builder builder;
    for (const Token& token : tokens(html))
        builder.take(token);
    return builder.finish();
}

QList<Line> Builder::finish()
{
    // Text still pending goes to the innermost open item before any item is popped. The items then
    // close from the inside out.
    flush();
    while (!m_items.isEmpty()) {
        flush();
        popItem();
    }
    return m_lines;
}

void Builder::take(const Token& token)
{
    if (const auto* text = std::get_if<Text>(&token)) {
        // Text inside a skipped element is dropped here, while tags still reach the methods below
        // so that the skip count can go down again.
        if (m_skipping > 0)
            return;
        if (m_preformatted == 0) {
            add(text->text);
            return;
        }
        // In preformatted text each newline ends a line and inner spaces are kept as they are.
        // Empty pieces add no run, and a flush without content adds no line, so blank lines
        // vanish.
        const QList<QStringView> pieces = QStringView(text->text).split(u'\n');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                flush();
            if (!pieces[i].isEmpty())
                appendRun(pieces[i].toString());
        }
    } else if (const auto* tag = std::get_if<StartTag>(&token)) {
        start(*tag);
    } else {
        end(std::get<EndTag>(token).name);
    }
}

void Builder::start(const StartTag& tag)
{
    const QString& name = tag.name;
    // The body tag resets the count, so a head that was never closed cannot hide the whole text.
    // Otherwise skipped elements nest: a style inside a head takes the count to 2, and both end
    // tags are needed to get back to 0.
    if (name == u"body")
        m_skipping = 0;
    else if (skipped().contains(name))
        ++m_skipping;
    if (m_skipping > 0)
        return;

    if (name == u"ul" || name == u"ol") {
        flush();
        // Compared before the new list is pushed, so the depths match only when the item sits
        // directly in the current list. The mark stops an item that holds nothing but a nested
        // list from leaving an empty line.
        if (!m_items.isEmpty() && m_items.last().depth == m_lists.size())
            m_items.last().holdsList = true;
        m_lists.append(name == u"ol" ? LineKind::numbered() : LineKind::bullet());
    } else if (name == u"li") {
        // The flush has to come first, so that pending text goes to the previous item. Closing
        // then ends siblings whose end tag was left out, as in "<li>a<li>b".
        flush();
        closeItemsAtDepth();
        Item item;
        // Levels run from 0 to 2: one open list gives 0, three give 2, and five still give 2. An
        // item outside any list becomes a bullet at level 0.
        if (!m_lists.isEmpty())
            item.shape = {m_lists.last(), {int(std::min<qsizetype>(m_lists.size() - 1, 2))}};
        else
            item.shape = {LineKind::bullet(), {0}};
        item.depth = m_lists.size();
        m_items.append(item);
    } else if (name == u"input") {
        if (tag.attributes.value(u"type"_s).toLower() != u"checkbox")
            return;
        if (!m_items.isEmpty() && !m_items.last().emitted && !hasContent()) {
            Item& item = m_items.last();
            item.shape = {LineKind::todo(tag.attributes.contains(u"checked"_s)), item.shape.level};
        }
    } else if (name == u"pre") {
        flush();
        ++m_preformatted;
    } else if (name == u"br") {
        // After "<li>a<br>b" the item's line is "a", and "b" becomes a plain text line because the
        // item has already been used.
        flush();
    } else if (inlineTags().contains(name)) {
        const auto css = tag.attributes.constFind(u"style"_s);
        const Style style
            = Builder::style(name, css == tag.attributes.constEnd() ? std::nullopt : std::optional(*css));
        // The entry is pushed even when it has no style, so that the matching end tag removes this
        // one and not an outer tag of the same name.
        m_styles[name].append(style);
        m_boldCount += style.contains(Style::bold) ? 1 : 0;
        m_italicCount += style.contains(Style::italic) ? 1 : 0;
    } else if (blocks().contains(name)) {
        flush();
    }
}

void Builder::end(const QString& name)
{
    if (skipped().contains(name)) {
        // Held at zero so that a stray end tag cannot make the count negative and cancel out the
        // next skipped element.
        m_skipping = std::max(0, m_skipping - 1);
        return;
    }
    if (m_skipping > 0)
        return;

    if (name == u"ul" || name == u"ol") {
        flush();
        if (!m_lists.isEmpty()) {
            // The list must still be on the stack here, since its size is the depth to close. With
            // two lists open this closes items of depth 2 and leaves the parent item of depth 1
            // open.
            closeItemsAtDepth();
            m_lists.removeLast();
        }
    } else if (name == u"li") {
        flush();
        if (!m_items.isEmpty())
            popItem();
    } else if (name == u"pre") {
        flush();
        m_preformatted = std::max(0, m_preformatted - 1);
    } else if (inlineTags().contains(name)) {
        auto entries = m_styles.find(name);
        // An end tag without an open partner is ignored, which keeps the counters from going below
        // zero. Overlapping tags such as "<b><i></b></i>" come out right because each name has its
        // own stack.
        if (entries != m_styles.end() && !entries->isEmpty()) {
            const Style style = entries->takeLast();
            m_boldCount -= style.contains(Style::bold) ? 1 : 0;
            m_italicCount -= style.contains(Style::italic) ? 1 : 0;
        }
    } else if (blocks().contains(name)) {
        flush();
    }
}

void Builder::closeItemsAtDepth()
{
    while (!m_items.isEmpty() && m_items.last().depth >= m_lists.size()) {
        flush();
        popItem();
    }
}

// An item that never got a line leaves an empty one with its shape, so "<li></li>" still shows as
// a bullet. Callers flush first; otherwise the pending text would end up in the enclosing item or
// in a plain line.
void Builder::popItem()
{
    const Item item = m_items.takeLast();
    if (!item.emitted && !item.holdsList)
        m_lines.append(Line(item.shape, {}));
}

Style Builder::currentStyle() const
{
    Style style;
    if (m_boldCount > 0)
        style = style | Style::bold;
    if (m_italicCount > 0)
        style = style | Style::italic;
    return style;
}

// The style is fixed when the text arrives, so tags that open or close later in the line do not
// alter this run.
void Builder::appendRun(const QString& text)
{
    m_runs.append({text, currentStyle()});
    if (hasNonWhiteSpace(text))
        ++m_contentRuns;
}

// Collapses white space as the text comes in: "a \n b" becomes "a b". White space at the start of
// a line is dropped.
void Builder::add(QStringView text)
{
    QString out;
    out.reserve(text.size());
    auto endsWithSpace = [&] {
        if (!out.isEmpty())
            return out.endsWith(u' ');
        // Looks back into the previous run, so that "<b>a </b> b" keeps one space rather than two
        // across the tag.
        return !m_runs.isEmpty() && m_runs.last().text.endsWith(u' ');
    };
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isCollapsible(text[i])) {
            out += text[i];
            ++i;
            continue;
        }
        while (i < text.size() && isCollapsible(text[i]))
            ++i;
        const bool nothingBefore = out.isEmpty() && m_runs.isEmpty();
        if (!nothingBefore && !endsWithSpace())
            out += u' ';
    }
    if (!out.isEmpty())
        appendRun(out);
}

void Builder::flush()
{
    // Runs of white space alone are thrown away without making a line, and the open item stays
    // unused, so the indentation between tags does not take up its bullet.
    if (hasContent()) {
        QString& first = m_runs.first().text;
        qsizetype lead = 0;
        while (lead < first.size() && first[lead] == u' ')
            ++lead;
        first.remove(0, lead);
        QString& last = m_runs.last().text;
        qsizetype trail = last.size();
        while (trail > 0 && last[trail - 1] == u' ')
            --trail;
        last.truncate(trail);
        // Done after the trimming, which removes plain spaces only, so no-break spaces at the
        // edges of the line survive as ordinary spaces.
        for (Run& run : m_runs)
            run.text.replace(QChar(0x00A0), u' ');
        LineShape shape {LineKind::text(), {0}};
        // Only the first line of an item takes its shape; a second paragraph in the same item
        // becomes plain text at level 0.
        if (!m_items.isEmpty() && !m_items.last().emitted) {
            shape = m_items.last().shape;
            m_items.last().emitted = true;
        }
        m_lines.append(Line(shape, m_runs));
    }
    m_runs.clear();
    m_contentRuns = 0;
}

// The tag gives the starting style and the CSS declarations then change it in order, the last one
// winning. So <b style="font-weight:normal"> is not bold. Removing a style here affects only this
// tag's own entry: a normal-weight span inside an open <b> still gives bold text, because the
// builder adds up all open tags.
Style Builder::style(QStringView tag, const std::optional<QString>& css)
{
    Style style;
    if (tag == u"b" || tag == u"strong")
        style = Style::bold;
    else if (tag == u"i" || tag == u"em")
        style = Style::italic;
    if (!css)
        return style;
    const QString lower = css->toLower();
    for (QStringView piece : QStringView(lower).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = piece.indexOf(u':');
        QList<QStringView> parts;
        if (colon < 0)
            parts = {piece};
        else
            parts = {piece.first(colon), piece.sliced(colon + 1)};
        // A declaration counts only with something on both sides of its first colon; "bold" or
        // "font-weight:" alone is passed over.
        parts.removeIf([](QStringView p) { return p.isEmpty(); });
        if (parts.size() != 2)
            continue;
        const QStringView property = text::trimSpacesAndTabs(parts[0]);
        const QStringView value = text::trimSpacesAndTabs(parts[1]);
        if (property == u"font-weight") {
            static const QStringView boldValues[] = {u"bold", u"bolder", u"600", u"700", u"800", u"900"};
            // The whole value has to match, so "500" or "normal" switches bold off.
            const bool on = std::any_of(
                std::begin(boldValues), std::end(boldValues), [&](QStringView v) { return v == value; });
            style = on ? (style | Style::bold) : style.without(Style::bold);
        } else if (property == u"font-style") {
            const bool on = value == u"italic" || value == u"oblique";
            style = on ? (style | Style::italic) : style.without(Style::italic);
        }
    }
    return style;
}

} // namespace pinwick::HTMLReader

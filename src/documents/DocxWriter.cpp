/*
 * Builds a Word file as five XML parts held in strings and has StoredZip pack them into one
 * archive. package() asks documentXML() for the text, which goes down through paragraphs and runs
 * to appendXmlText(), each step appending to the same string; the other four parts are the same
 * for every document. The parts refer to each other by path and by style id, so a name changed in
 * one place must change in the others.
 */
#include "documents/DocxWriter.h"

#include "documents/StoredZip.h"
#include "model/ListRules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pinwick::DocxWriter {

namespace {

// Functions rather than globals: the constant parts are built on first use,
// whatever order static initialisation runs in.
QString declaration()
{
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"_s;
}
QString contentTypesNamespace()
{
    return u"http://schemas.openxmlformats.org/package/2006/content-types"_s;
}
QString relationshipsNamespace()
{
    return u"http://schemas.openxmlformats.org/package/2006/relationships"_s;
}
QString mainNamespace()
{
    return u"http://schemas.openxmlformats.org/wordprocessingml/2006/main"_s;
}
QString officeRelationships()
{
    return u"http://schemas.openxmlformats.org/officeDocument/2006/relationships"_s;
}

// One relationship per part, so the fixed rId1 cannot clash. The type is appended to the namespace
// and needs its leading slash; the target is read relative to the folder of the part it belongs
// to. Neither is escaped, so both must already be valid in an XML attribute.
QString relationship(const QString& type, const QString& target)
{
    return declaration() + u"<Relationships xmlns=\""_s + relationshipsNamespace()
        + u"\"><Relationship Id=\"rId1\" Type=\""_s + officeRelationships() + type + u"\" Target=\""_s
        + target + u"\"/></Relationships>"_s;
}

// Appends in place: documents of many cards are built in one string.
void appendXmlText(QString& out, QStringView text)
{
    qsizetype kept = 0; // start of the stretch copied as it is
    // Copies the pending stretch up to i and steps over the character at i. Followed by an append
    // it replaces that character, alone it drops it. For "a<b", flush(1) copies "a", the entity is
    // added, and the last flush(3) copies "b".
    const auto flush = [&](qsizetype i) {
        if (i > kept)
            out += text.sliced(kept, i - kept);
        kept = i + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A proper pair stays in the stretch as a whole; tested one by one, both halves would fail
        // the range check below and be lost.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        switch (u) {
        case u'"':
            flush(i);
            out += u"&quot;";
            continue;
        case u'&':
            flush(i);
            out += u"&amp;";
            continue;
        case u'\'':
            flush(i);
            out += u"&apos;";
            continue;
        case u'<':
            flush(i);
            out += u"&lt;";
            continue;
        case u'>':
            flush(i);
            out += u"&gt;";
            continue;
        // XML 1.0 allows these three control characters; without this case the check for values
        // below 0x20 would drop them.
        case u'\t':
        case u'\n':
        case u'\r':
            continue;
        default:
            break;
        }
        // Lone surrogates fall in the gap and are dropped with the rest.
        if (!((u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD)))
            flush(i);
    }
    flush(text.size());
}

void appendRun(QString& out, QStringView text, Style style)
{
    out += u"<w:r>";
    const bool bold = style.contains(Style::bold);
    const bool italic = style.contains(Style::italic);
    // The properties element has to come before the run's content, and is left out when there is
    // nothing to say.
    if (bold || italic) {
        out += u"<w:rPr>";
        if (bold)
            out += u"<w:b/>";
        if (italic)
            out += u"<w:i/>";
        out += u"</w:rPr>";
    }
    // Tabs are elements of their own; empty pieces between them write nothing.
    qsizetype start = 0;
    // "a\tb" becomes a text element, a tab element and another text element; "\tb" starts with an
    // empty piece and so with the tab.
    while (true) {
        const qsizetype tab = text.indexOf(u'\t', start);
        const QStringView piece = text.sliced(start, (tab < 0 ? text.size() : tab) - start);
        if (!piece.isEmpty()) {
            // Without preserve, Word trims spaces at the ends of the element, and words would join
            // where a style change follows a space.
            out += u"<w:t xml:space=\"preserve\">";
            appendXmlText(out, piece);
            out += u"</w:t>";
        }
        if (tab < 0)
            break;
        out += u"<w:tab/>";
        start = tab + 1;
    }
    out += u"</w:r>";
}

void appendRuns(QString& out, const QList<Run>& runs)
{
    for (const Run& run : runs)
        appendRun(out, run.text, run.style);
}

QString marker(const Line& line, std::optional<int> number)
{
    switch (line.shape().kind.which()) {
    case LineKind::Case::bullet: {
        static const char16_t* const bullets[] = {u"•", u"◦", u"▪"};
        // Levels outside 0 to 2 take the nearest bullet, just as the indent in appendParagraphs()
        // is limited.
        return QString::fromUtf16(bullets[std::clamp(line.shape().level.rawValue, 0, 2)]);
    }
    case LineKind::Case::numbered:
        return QString::number(number.value_or(1)) + u'.';
    case LineKind::Case::todo:
        return line.shape().kind.done() ? u"☑"_s : u"☐"_s;
    case LineKind::Case::text:
        break;
    }
    return {};
}

void appendParagraphs(QString& out, const Document::Section& section)
{
    if (section.heading) {
        out += u"<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr>";
        appendRun(out, *section.heading, Style::plain);
        out += u"</w:p>";
    }
    QList<LineShape> shapes;
    shapes.reserve(section.body.size());
    for (const Line& line : section.body)
        shapes.append(line.shape());
    // Text lines are passed in too, so index i means the same line in shapes and in the body. Only
    // this section's lines are seen, so its numbering does not depend on other cards.
    const QList<std::optional<int>> numbers = listNumbers(shapes);

    for (qsizetype i = 0; i < section.body.size(); ++i) {
        const Line& line = section.body[i];
        if (line.shape().kind.isText()) {
            if (line.isBlank()) {
                // An empty paragraph keeps the gap the blank line made.
                out += u"<w:p/>";
            } else {
                out += u"<w:p>";
                appendRuns(out, line.runs());
                out += u"</w:p>";
            }
            continue;
        }
        const int level = std::clamp(line.shape().level.rawValue, 0, 2);
        // Indents are in twentieths of a point: levels 0, 1 and 2 put the text at 720, 1080 and
        // 1440. The hanging 360 pulls the first line back by that much, so the marker stands left
        // of the text and wrapped lines align with the text.
        out += u"<w:p><w:pPr><w:ind w:left=\""_s + QString::number(720 + 360 * level)
            + u"\" w:hanging=\"360\"/></w:pPr>"_s;
        // The marker is a run of its own in plain style, so bold or italic text in the item does
        // not affect it. appendRun() turns the tab into an element, which moves the text on to the
        // indent.
        appendRun(out, marker(line, i < numbers.size() ? numbers[i] : std::nullopt) + u'\t', Style::plain);
        appendRuns(out, line.runs());
        out += u"</w:p>";
    }
}

} // namespace

// Defaults go by file extension, overrides by part name. The override names are the paths used in
// package() with a leading slash; a part moved there has to be moved here as well.
const QString& contentTypes()
{
    static const QString text = declaration() + u"<Types xmlns=\""_s + contentTypesNamespace()
        + u"\"><Default Extension=\"rels\" "
          u"ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          u"<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          u"<Override PartName=\"/word/document.xml\" "
          u"ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/"
          u">"
          u"<Override PartName=\"/word/styles.xml\" "
          u"ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>"_s;
    return text;
}

const QString& packageRelationships()
{
    // Belongs to the package as a whole, so the target is given from the archive's root.
    static const QString text = relationship(u"/officeDocument"_s, u"word/document.xml"_s);
    return text;
}

const QString& documentRelationships()
{
    // Belongs to word/document.xml, so the bare name means word/styles.xml.
    static const QString text = relationship(u"/styles"_s, u"styles.xml"_s);
    return text;
}

// Font sizes are in half-points, so 22 is 11 pt; spacing after is in twentieths of a point, so 120
// is 6 pt; automatic line spacing counts 240 to a line, so 264 is 1.1 lines.
const QString& styles()
{
    static const QString text = declaration() + u"<w:styles xmlns:w=\""_s + mainNamespace()
        + u"\"><w:docDefaults><w:rPrDefault><w:rPr>"
          u"<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" w:cs=\"Calibri\"/>"
          u"<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
          u"<w:spacing w:after=\"120\" w:line=\"264\" "
          u"w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
          u"<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
          u"<w:qFormat/></w:style>"_s
        + headingStyle(1, 36, 240, 120) + headingStyle(2, 28, 200, 80) + u"</w:styles>"_s;
    return text;
}

// Takes size in half-points and before and after in twentieths of a point: 36, 240 and 120 give 18
// pt text with 12 pt above and 6 pt below. The style id made here is what the paragraphs name as
// Heading1 and Heading2. Outline levels count from zero, hence level - 1.
QString headingStyle(int level, int size, int before, int after)
{
    const QString n = QString::number(level);
    const QString sz = QString::number(size);
    return u"<w:style w:type=\"paragraph\" w:styleId=\"Heading"_s + n + u"\"><w:name w:val=\"heading "_s + n
        + u"\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority "
          u"w:val=\"9\"/><w:qFormat/>"
          u"<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\""_s
        + QString::number(before) + u"\" w:after=\""_s + QString::number(after)
        + u"\"/><w:outlineLvl w:val=\""_s + QString::number(level - 1)
        + u"\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\""_s + sz + u"\"/><w:szCs w:val=\""_s + sz
        + u"\"/></w:rPr></w:style>"_s;
}

// The escaping used inside documents, returned as a string of its own.
QString xmlText(QStringView text)
{
    QString out;
    appendXmlText(out, text);
    return out;
}

QString runs(const QList<Run>& list)
{
    QString out;
    appendRuns(out, list);
    return out;
}

QString documentXML(const Document& document)
{
    QString out = declaration() + u"<w:document xmlns:w=\""_s + mainNamespace() + u"\"><w:body>"_s;
    // A title that is empty writes no paragraph, so no blank heading opens the document.
    if (!document.title.isEmpty()) {
        out += u"<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>";
        appendRun(out, document.title, Style::plain);
        out += u"</w:p>";
    }
    for (const Document::Section& section : document.sections)
        appendParagraphs(out, section);
    out += u"</w:body></w:document>";
    return out;
}

std::optional<QByteArray> package(const Document& document)
{
    // toUtf8() matches the encoding named in each part's declaration. An empty result from the
    // archive is passed on to the caller as it is.
    return StoredZip::archive({
        {u"[Content_Types].xml"_s, contentTypes().toUtf8()},
        {u"_rels/.rels"_s, packageRelationships().toUtf8()},
        {u"word/document.xml"_s, documentXML(document).toUtf8()},
        {u"word/_rels/document.xml.rels"_s, documentRelationships().toUtf8()},
        {u"word/styles.xml"_s, styles().toUtf8()},
    });
}

} // namespace pinwick::DocxWriter

// Opens what we write in the programs people use to read it.
#include "Fixtures.h"
#include "TestEnvironment.h"
#include "Tools.h"

#include "documents/DocumentFormat.h"
#include "text/Text.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

// The em dash lies outside ASCII, so the title checks through python-docx and pandoc also fail if
// the encoding is damaged on the way.
const QString title = u"Ideas — 14 December 2026"_s;

// The order counts: the python-docx test expects the headings of plan, the hostile card and chips
// in this sequence, with nothing from untitled in between.
QList<Note> cards()
{
    Note plan;
    plan.header = u"Plan"_s;
    // Plain runs separate the styled ones, so a style that spreads to its neighbour changes a run
    // that hasRun looks for. The bullets cover levels 0, 1 and 2, which the indent table checks
    // one by one.
    plan.body = {textLine({plain(u"Mix of "_s), bold(u"strong"_s), plain(u" and "_s), italic(u"slanted"_s),
                     plain(u" and "_s), boldItalic(u"both"_s)}),
        bullet(u"first point"_s), bullet(u"deeper point"_s, 1), bullet(u"deepest point"_s, 2),
        numbered(u"numbered one"_s), numbered(u"numbered two"_s), todo(u"open task"_s, false),
        todo(u"done task"_s, true)};
    Note untitled;
    untitled.body = {textLine(u"Untitled words"_s)};
    // The chips in braces must come out as words: the tests look for the heading "New card" and
    // the text "Press Pop this card out now".
    Note chips;
    chips.header = u"{new} card"_s;
    chips.body = {textLine(u"Press {pop} now"_s)};
    return {plan, untitled, hostileCard(), chips};
}

struct Written {
    QString folder, docx, markdown;
};

// Both files come from one Document, so differences between them are due to the format. A failed
// write is recorded by EXPECT, because ASSERT cannot be used in a function that returns a value;
// the caller still gets the paths and goes on. The && keeps an empty result from being
// dereferenced.
Written writeBoth(const QString& name)
{
    const Document d(title, cards());
    Written w;
    w.folder = makeFolder(name);
    w.docx = w.folder + u"/Ideas.docx"_s;
    w.markdown = w.folder + u"/Ideas.md"_s;
    const auto docx = DocumentFormats::data(DocumentFormat::word, d);
    const auto markdown = DocumentFormats::data(DocumentFormat::markdown, d);
    EXPECT_TRUE(docx && writeFile(w.docx, *docx));
    EXPECT_TRUE(markdown && writeFile(w.markdown, *markdown));
    return w;
}

// Prints one JSON object per paragraph, in document order. python-docx gives None for bold, italic
// or an indent that is not set directly on the run or paragraph; the script turns that into false
// or 0, so formatting that comes only from a style does not show here. Indents are whole numbers
// in EMU.
const char* const readDocx = R"(
import docx, json, sys
out = []
for p in docx.Document(sys.argv[1]).paragraphs:
    f = p.paragraph_format
    out.append({
        "style": p.style.name,
        "text": p.text,
        "runs": [{"text": r.text, "bold": bool(r.bold), "italic": bool(r.italic)} for r in p.runs],
        "left": f.left_indent if f.left_indent is not None else 0,
        "first": f.first_line_indent if f.first_line_indent is not None else 0,
    })
print(json.dumps(out))
)";

// Returns the first paragraph that contains the needle, so a needle has to be specific enough not
// to match an earlier one. With no match the object is empty and its values read as "" or 0, which
// is why the indent loop asserts that it is not empty before it compares numbers.
QJsonObject paragraphWith(const QJsonArray& paragraphs, const QString& needle)
{
    for (const QJsonValue& p : paragraphs) {
        if (p[u"text"_s].toString().contains(needle))
            return p.toObject();
    }
    return {};
}

// The text must equal a whole run, spaces included: "Mix of " is found only if its trailing space
// survived and the writer did not split or merge the run.
bool hasRun(const QJsonObject& paragraph, const QString& text, bool bold, bool italic)
{
    for (const QJsonValue& r : paragraph[u"runs"_s].toArray()) {
        if (r[u"text"_s].toString() == text && r[u"bold"_s].toBool() == bold
            && r[u"italic"_s].toBool() == italic)
            return true;
    }
    return false;
}

// An inch is 914400 EMU or 1440 twips, and 914400 / 1440 = 635.
constexpr int emuPerTwip = 635;

// The paragraphs cmark-gfm reads in a Markdown file: their text, soft breaks as line feeds, and
// whether a list item holds them.
struct Paragraph {
    QString text;
    bool inItem = false;
};

// Needs an empty failure string from the caller, since it is written only when something goes
// wrong. If the tool fails the list is empty; if the XML breaks off, the paragraphs read so far
// come back together with the error.
QList<Paragraph> cmarkParagraphs(const QString& file, std::string* failure)
{
    const ToolRun run = runTool(u"cmark-gfm"_s, {u"-e"_s, u"tasklist"_s, u"-t"_s, u"xml"_s, file});
    if (!run.ok()) {
        *failure = run.describe();
        return {};
    }
    QList<Paragraph> paragraphs;
    // The names of the elements around the reader's position, outermost first. A paragraph counts
    // as inside an item if an item is anywhere among them, however deeply it is nested.
    QStringList open;
    // Set only between the start and end of a paragraph, so text in headings and other blocks is
    // passed over.
    std::optional<Paragraph> current;
    QXmlStreamReader xml(run.out);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            if (name == u"paragraph")
                current = Paragraph {{}, open.contains(u"item"_s) || open.contains(u"tasklist"_s)};
            else if (current && (name == u"softbreak" || name == u"linebreak"))
                current->text += u'\n';
            else if (current && (name == u"text" || name == u"code"))
                current->text += xml.readElementText();
            // readElementText has already moved on to the end tag of its element, and the loop
            // will not see that tag again. Pushing the name here would leave it on the stack for
            // good and spoil the later pops.
            if (!xml.isEndElement())
                open.append(name);
        } else if (xml.isEndElement()) {
            if (!open.isEmpty())
                open.removeLast();
            if (xml.name() == u"paragraph" && current)
                paragraphs.append(*std::exchange(current, std::nullopt));
        }
    }
    // A parse error also ends the loop, because atEnd is then true, so it has to be asked for
    // separately.
    if (xml.hasError())
        *failure = xml.errorString().toStdString();
    return paragraphs;
}

} // namespace

TEST(Consumers, UnzipTestsEveryEntryAndXmllintReadsEveryPart)
{
    const Written w = writeBoth(u"unzip"_s);
    const ToolRun test = runTool(u"unzip"_s, {u"-t"_s, w.docx});
    ASSERT_TRUE(test.ok()) << test.describe();
    EXPECT_TRUE(test.out.contains("No errors detected")) << test.describe();

    const QString parts = w.folder + u"/parts"_s;
    const ToolRun extract = runTool(u"unzip"_s, {u"-q"_s, u"-o"_s, w.docx, u"-d"_s, parts});
    ASSERT_TRUE(extract.ok()) << extract.describe();
    // These five names match the two counts of 5 below: a part added to the package needs a place
    // in this list and a change to both counts.
    for (const QString& part : {u"[Content_Types].xml"_s, u"_rels/.rels"_s, u"word/document.xml"_s,
             u"word/_rels/document.xml.rels"_s, u"word/styles.xml"_s}) {
        const ToolRun lint = runTool(u"xmllint"_s, {u"--noout"_s, parts + u'/' + part});
        EXPECT_TRUE(lint.ok()) << part.toStdString() << ": " << lint.describe();
    }

    // Stored entries dated 1 January 1980.
    const ToolRun listing = runTool(u"unzip"_s, {u"-v"_s, w.docx});
    ASSERT_TRUE(listing.ok()) << listing.describe();
    // "Stored" in the listing means no compression. The entry time is the earliest one a ZIP file
    // can hold, so it does not depend on when the test runs.
    EXPECT_EQ(listing.out.count("Stored"), 5) << listing.describe();
    EXPECT_EQ(listing.out.count("1980-01-01 00:00"), 5) << listing.describe();
}

TEST(Consumers, PythonDocxReadsHeadingsStylesAndIndents)
{
    const Written w = writeBoth(u"python"_s);
    const QString python = pythonWithDocx();
    ASSERT_FALSE(python.isEmpty()) << "python3-docx is missing (scripts/setup installs it)";
    const ToolRun run = runTool(python, {u"-c"_s, QString::fromUtf8(readDocx), w.docx});
    ASSERT_TRUE(run.ok()) << run.describe();
    // Output that is not JSON gives an empty array, which the next assertion catches before
    // paragraphs[0] is read.
    const QJsonArray paragraphs = QJsonDocument::fromJson(run.out).array();
    ASSERT_FALSE(paragraphs.isEmpty()) << run.describe();

    EXPECT_EQ(paragraphs[0][u"style"_s].toString(), u"Heading 1"_s);
    EXPECT_EQ(paragraphs[0][u"text"_s].toString(), title);
    QStringList headings;
    for (const QJsonValue& p : paragraphs) {
        if (p[u"style"_s].toString() == u"Heading 2")
            headings.append(p[u"text"_s].toString());
    }
    // The title's markup characters must come back literally, neither lost nor escaped twice. The
    // untitled card adds no entry, not even an empty one.
    EXPECT_EQ(headings, (QStringList {u"Plan"_s, u"Odd & <card> ]]> 😀"_s, u"New card"_s}));

    const QJsonObject mix = paragraphWith(paragraphs, u"Mix of"_s);
    EXPECT_TRUE(hasRun(mix, u"strong"_s, true, false)) << QJsonDocument(mix).toJson().toStdString();
    EXPECT_TRUE(hasRun(mix, u"slanted"_s, false, true));
    EXPECT_TRUE(hasRun(mix, u"both"_s, true, true));
    EXPECT_TRUE(hasRun(mix, u"Mix of "_s, false, false));

    struct Indent {
        QString text;
        int left;
    };
    // Left indents in twips: 720 for level 0 and 360 more for each level, so level 2 gives 720 + 2
    // * 360 = 1440. Marker and tab are part of the paragraph's text, so finding the paragraph also
    // proves that it has the right bullet, number or box.
    const Indent indents[] = {{u"•\tfirst point"_s, 720}, {u"◦\tdeeper point"_s, 1080},
        {u"▪\tdeepest point"_s, 1440}, {u"1.\tnumbered one"_s, 720}, {u"2.\tnumbered two"_s, 720},
        {u"☐\topen task"_s, 720}, {u"☑\tdone task"_s, 720}};
    for (const Indent& i : indents) {
        const QJsonObject p = paragraphWith(paragraphs, i.text);
        ASSERT_FALSE(p.isEmpty()) << i.text.toStdString();
        EXPECT_EQ(p[u"left"_s].toInteger(), i.left * emuPerTwip) << i.text.toStdString();
        // A negative first line is a hanging indent: at level 0 the marker starts at 720 - 360 =
        // 360 twips and the wrapped lines at 720.
        EXPECT_EQ(p[u"first"_s].toInteger(), -360 * emuPerTwip) << i.text.toStdString();
    }
    EXPECT_FALSE(paragraphWith(paragraphs, u"Press Pop this card out now"_s).isEmpty());
    EXPECT_EQ(paragraphWith(paragraphs, u"Untitled words"_s)[u"left"_s].toInteger(), 0);
}

TEST(Consumers, PandocReadsHeadingsAndEmphasisOfBothFormats)
{
    const Written w = writeBoth(u"pandoc"_s);
    for (const auto& [file, from] : {std::pair {w.docx, u"docx"_s}, std::pair {w.markdown, u"markdown"_s}}) {
        const ToolRun run = runTool(u"pandoc"_s, {u"-f"_s, from, u"-t"_s, u"html"_s, file});
        ASSERT_TRUE(run.ok()) << from.toStdString() << ": " << run.describe();
        const QString html = QString::fromUtf8(run.out);
        const auto has
            = [&](const QString& pattern) { return QRegularExpression(pattern).match(html).hasMatch(); };
        // The [^>]* lets through attributes such as the id that pandoc gives to headings.
        EXPECT_TRUE(has(u"<h1[^>]*>Ideas — 14 December 2026</h1>"_s))
            << from.toStdString() << html.toStdString();
        EXPECT_TRUE(has(u"<h2[^>]*>Plan</h2>"_s)) << from.toStdString();
        EXPECT_TRUE(has(u"<h2[^>]*>New card</h2>"_s)) << from.toStdString();
        // Markdown headings escape only what the writer must; a tag in a title stays a tag there.
        if (from == u"docx") {
            EXPECT_TRUE(has(u"<h2[^>]*>Odd &amp; &lt;card&gt; \\]\\]&gt; 😀</h2>"_s)) << html.toStdString();
        }
        EXPECT_TRUE(has(u"<strong>strong</strong>"_s)) << from.toStdString();
        EXPECT_TRUE(has(u"<em>slanted</em>"_s)) << from.toStdString();
        // Bold and italic may be nested either way round, as the order depends on the format read.
        EXPECT_TRUE(has(u"<strong><em>both</em></strong>|<em><strong>both</strong></em>"_s))
            << from.toStdString();
    }
}

TEST(Consumers, AHostileCardStillGivesValidFiles)
{
    Document d(u"A & B ]]>"_s, {hostileCard()});
    const QString folder = makeFolder(u"hostile"_s);
    const auto docx = DocumentFormats::data(DocumentFormat::word, d);
    ASSERT_TRUE(docx);
    ASSERT_TRUE(writeFile(folder + u"/hostile.docx"_s, *docx));
    ASSERT_TRUE(runTool(u"unzip"_s, {u"-t"_s, folder + u"/hostile.docx"_s}).ok());
    ASSERT_TRUE(runTool(u"unzip"_s, {u"-q"_s, u"-o"_s, folder + u"/hostile.docx"_s, u"-d"_s, folder}).ok());
    const ToolRun lint = runTool(u"xmllint"_s, {u"--noout"_s, folder + u"/word/document.xml"_s});
    EXPECT_TRUE(lint.ok()) << lint.describe();

    const QString python = pythonWithDocx();
    ASSERT_FALSE(python.isEmpty());
    const ToolRun run = runTool(python, {u"-c"_s, QString::fromUtf8(readDocx), folder + u"/hostile.docx"_s});
    ASSERT_TRUE(run.ok()) << run.describe();
    const QJsonArray paragraphs = QJsonDocument::fromJson(run.out).array();
    const QString body = paragraphWith(paragraphs, u"bell"_s)[u"text"_s].toString();
    // Quotes, markup characters and the double space before "end" must all return exactly as
    // listed; a reader that parses the file is not enough.
    EXPECT_EQ(body, u"bell nul lone low ]]> & <tag> \"q\" 'a' 😀  end"_s);
    EXPECT_EQ(paragraphWith(paragraphs, u"b & 😀"_s)[u"text"_s].toString(), u"•\tb & 😀 ]]>"_s);

    // The Markdown is valid UTF-8 whatever the card held.
    const auto markdown = DocumentFormats::data(DocumentFormat::markdown, d);
    ASSERT_TRUE(markdown);
    // Valid bytes alone would not show that text was kept, so the emoji is looked for as well. It
    // takes two UTF-16 units in a QString and four bytes in UTF-8.
    EXPECT_TRUE(text::decodeUtf8Strict(*markdown).has_value());
    EXPECT_TRUE(markdown->contains("😀"));
}

// In Markdown a line of text directly below a list item continues that item's paragraph unless
// something separates them. Each case writes such a pair and asks two readers, cmark-gfm and
// pandoc, whether the two stayed apart.
TEST(Consumers, ATextLineUnderAListItemStaysALineOfItsOwn)
{
    struct Case {
        const char* name;
        QList<Line> body;
        QString item; // the list item's text as read
        QString line; // the text line's, as read
        bool inItem = false; // indented as far as the item's text: a paragraph of that item
    };
    // Only the last case expects the line inside the item: its two leading spaces bring it level
    // with the text after "- ", so it is a second paragraph of that item. The others must leave
    // the list.
    const Case cases[] = {
        {"a to-do, then a bold line",
            {todo(u"fix bike"_s, false), textLine({bold(u"bold words"_s), plain(u" then"_s)})}, u"fix bike"_s,
            u"bold words then"_s},
        {"a bullet, then a line", {bullet(u"Ulysses"_s), textLine(u"Ask the library"_s)}, u"Ulysses"_s,
            u"Ask the library"_s},
        {"a numbered item, a line, and the list again",
            {numbered(u"Budget"_s), textLine(u"Notes on it"_s), numbered(u"Hiring"_s)}, u"Budget"_s,
            u"Notes on it"_s},
        {"a nested done to-do, then a line",
            {bullet(u"Trip"_s), todo(u"pack"_s, true, 1), textLine(u"Leave at six"_s)}, u"pack"_s,
            u"Leave at six"_s},
        {"a line indented under a bullet", {bullet(u"Milk"_s), textLine(u"  two litres"_s)}, u"Milk"_s,
            u"two litres"_s, true},
    };
    const QString folder = makeFolder(u"lines"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder + u"/card.md"_s;
        const auto markdown
            = DocumentFormats::data(DocumentFormat::markdown, document(u"T"_s, {section(u"Card"_s, c.body)}));
        ASSERT_TRUE(markdown && writeFile(file, *markdown));

        std::string failure;
        const QList<Paragraph> paragraphs = cmarkParagraphs(file, &failure);
        ASSERT_TRUE(failure.empty()) << failure;
        const auto holding = [&](const QString& words) {
            return std::find_if(paragraphs.begin(), paragraphs.end(),
                [&](const Paragraph& p) { return p.text.contains(words); });
        };
        const auto item = holding(c.item);
        const auto line = holding(c.line);
        ASSERT_NE(item, paragraphs.end()) << markdown->toStdString();
        ASSERT_NE(line, paragraphs.end()) << markdown->toStdString();
        // Both searches return the first paragraph with the words, so equal iterators mean that
        // item and line were joined into one.
        EXPECT_NE(item, line) << markdown->toStdString();
        EXPECT_EQ(line->inItem, c.inItem) << markdown->toStdString();

        // With --wrap=none pandoc prints a soft break as a space and folds no line, so joined
        // texts would show up on one output line.
        const ToolRun pandoc
            = runTool(u"pandoc"_s, {u"-f"_s, u"markdown"_s, u"-t"_s, u"plain"_s, u"--wrap=none"_s, file});
        ASSERT_TRUE(pandoc.ok()) << pandoc.describe();
        for (const QString& read : QString::fromUtf8(pandoc.out).split(u'\n'))
            EXPECT_FALSE(read.contains(c.item) && read.contains(c.line)) << pandoc.out.toStdString();
    }
}

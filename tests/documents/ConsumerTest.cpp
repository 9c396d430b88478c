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

#include <gtest/gtest.h>

using namespace pinwick;
using namespace pinwick::test;

namespace {

const QString title = u"Ideas — 14 December 2026"_qs;

QList<Note> cards()
{
    Note plan;
    plan.header = u"Plan"_qs;
    plan.body = {textLine({plain(u"Mix of "_qs), bold(u"strong"_qs), plain(u" and "_qs),
                     italic(u"slanted"_qs), plain(u" and "_qs), boldItalic(u"both"_qs)}),
        bullet(u"first point"_qs), bullet(u"deeper point"_qs, 1), bullet(u"deepest point"_qs, 2),
        numbered(u"numbered one"_qs), numbered(u"numbered two"_qs), todo(u"open task"_qs, false),
        todo(u"done task"_qs, true)};
    Note untitled;
    untitled.body = {textLine(u"Untitled words"_qs)};
    Note chips;
    chips.header = u"{new} card"_qs;
    chips.body = {textLine(u"Press {pop} now"_qs)};
    return {plan, untitled, hostileCard(), chips};
}

struct Written {
    QString folder, docx, markdown;
};

Written writeBoth(const QString& name)
{
    const Document d(title, cards());
    Written w;
    w.folder = makeFolder(name);
    w.docx = w.folder + u"/Ideas.docx"_qs;
    w.markdown = w.folder + u"/Ideas.md"_qs;
    const auto docx = DocumentFormats::data(DocumentFormat::word, d);
    const auto markdown = DocumentFormats::data(DocumentFormat::markdown, d);
    EXPECT_TRUE(docx && writeFile(w.docx, *docx));
    EXPECT_TRUE(markdown && writeFile(w.markdown, *markdown));
    return w;
}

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

QJsonObject paragraphWith(const QJsonArray& paragraphs, const QString& needle)
{
    for (const QJsonValue& p : paragraphs) {
        if (p[u"text"_qs].toString().contains(needle))
            return p.toObject();
    }
    return {};
}

bool hasRun(const QJsonObject& paragraph, const QString& text, bool bold, bool italic)
{
    for (const QJsonValue& r : paragraph[u"runs"_qs].toArray()) {
        if (r[u"text"_qs].toString() == text && r[u"bold"_qs].toBool() == bold
            && r[u"italic"_qs].toBool() == italic)
            return true;
    }
    return false;
}

constexpr int emuPerTwip = 635;

} // namespace

TEST(Consumers, UnzipTestsEveryEntryAndXmllintReadsEveryPart)
{
    const Written w = writeBoth(u"unzip"_qs);
    const ToolRun test = runTool(u"unzip"_qs, {u"-t"_qs, w.docx});
    ASSERT_TRUE(test.ok()) << test.describe();
    EXPECT_TRUE(test.out.contains("No errors detected")) << test.describe();

    const QString parts = w.folder + u"/parts"_qs;
    const ToolRun extract = runTool(u"unzip"_qs, {u"-q"_qs, u"-o"_qs, w.docx, u"-d"_qs, parts});
    ASSERT_TRUE(extract.ok()) << extract.describe();
    for (const QString& part : {u"[Content_Types].xml"_qs, u"_rels/.rels"_qs, u"word/document.xml"_qs,
             u"word/_rels/document.xml.rels"_qs, u"word/styles.xml"_qs}) {
        const ToolRun lint = runTool(u"xmllint"_qs, {u"--noout"_qs, parts + u'/' + part});
        EXPECT_TRUE(lint.ok()) << part.toStdString() << ": " << lint.describe();
    }

    // Stored entries dated 1 January 1980.
    const ToolRun listing = runTool(u"unzip"_qs, {u"-v"_qs, w.docx});
    ASSERT_TRUE(listing.ok()) << listing.describe();
    EXPECT_EQ(listing.out.count("Stored"), 5) << listing.describe();
    EXPECT_EQ(listing.out.count("1980-01-01 00:00"), 5) << listing.describe();
}

TEST(Consumers, PythonDocxReadsHeadingsStylesAndIndents)
{
    const Written w = writeBoth(u"python"_qs);
    const QString python = pythonWithDocx();
    ASSERT_FALSE(python.isEmpty()) << "python3-docx is missing (scripts/setup installs it)";
    const ToolRun run = runTool(python, {u"-c"_qs, QString::fromUtf8(readDocx), w.docx});
    ASSERT_TRUE(run.ok()) << run.describe();
    const QJsonArray paragraphs = QJsonDocument::fromJson(run.out).array();
    ASSERT_FALSE(paragraphs.isEmpty()) << run.describe();

    EXPECT_EQ(paragraphs[0][u"style"_qs].toString(), u"Heading 1"_qs);
    EXPECT_EQ(paragraphs[0][u"text"_qs].toString(), title);
    QStringList headings;
    for (const QJsonValue& p : paragraphs) {
        if (p[u"style"_qs].toString() == u"Heading 2")
            headings.append(p[u"text"_qs].toString());
    }
    EXPECT_EQ(headings, (QStringList {u"Plan"_qs, u"Odd & <card> ]]> 😀"_qs, u"New card"_qs}));

    const QJsonObject mix = paragraphWith(paragraphs, u"Mix of"_qs);
    EXPECT_TRUE(hasRun(mix, u"strong"_qs, true, false)) << QJsonDocument(mix).toJson().toStdString();
    EXPECT_TRUE(hasRun(mix, u"slanted"_qs, false, true));
    EXPECT_TRUE(hasRun(mix, u"both"_qs, true, true));
    EXPECT_TRUE(hasRun(mix, u"Mix of "_qs, false, false));

    struct Indent {
        QString text;
        int left;
    };
    const Indent indents[] = {{u"•\tfirst point"_qs, 720}, {u"◦\tdeeper point"_qs, 1080},
        {u"▪\tdeepest point"_qs, 1440}, {u"1.\tnumbered one"_qs, 720}, {u"2.\tnumbered two"_qs, 720},
        {u"☐\topen task"_qs, 720}, {u"☑\tdone task"_qs, 720}};
    for (const Indent& i : indents) {
        const QJsonObject p = paragraphWith(paragraphs, i.text);
        ASSERT_FALSE(p.isEmpty()) << i.text.toStdString();
        EXPECT_EQ(p[u"left"_qs].toInteger(), i.left * emuPerTwip) << i.text.toStdString();
        EXPECT_EQ(p[u"first"_qs].toInteger(), -360 * emuPerTwip) << i.text.toStdString();
    }
    EXPECT_FALSE(paragraphWith(paragraphs, u"Press Pop this card out now"_qs).isEmpty());
    EXPECT_EQ(paragraphWith(paragraphs, u"Untitled words"_qs)[u"left"_qs].toInteger(), 0);
}

TEST(Consumers, PandocReadsHeadingsAndEmphasisOfBothFormats)
{
    const Written w = writeBoth(u"pandoc"_qs);
    for (const auto& [file, from] :
        {std::pair {w.docx, u"docx"_qs}, std::pair {w.markdown, u"markdown"_qs}}) {
        const ToolRun run = runTool(u"pandoc"_qs, {u"-f"_qs, from, u"-t"_qs, u"html"_qs, file});
        ASSERT_TRUE(run.ok()) << from.toStdString() << ": " << run.describe();
        const QString html = QString::fromUtf8(run.out);
        const auto has
            = [&](const QString& pattern) { return QRegularExpression(pattern).match(html).hasMatch(); };
        EXPECT_TRUE(has(u"<h1[^>]*>Ideas — 14 December 2026</h1>"_qs))
            << from.toStdString() << html.toStdString();
        EXPECT_TRUE(has(u"<h2[^>]*>Plan</h2>"_qs)) << from.toStdString();
        EXPECT_TRUE(has(u"<h2[^>]*>New card</h2>"_qs)) << from.toStdString();
        // Markdown headings escape only what the writer must; a tag in a title stays a tag there.
        if (from == u"docx") {
            EXPECT_TRUE(has(u"<h2[^>]*>Odd &amp; &lt;card&gt; \\]\\]&gt; 😀</h2>"_qs)) << html.toStdString();
        }
        EXPECT_TRUE(has(u"<strong>strong</strong>"_qs)) << from.toStdString();
        EXPECT_TRUE(has(u"<em>slanted</em>"_qs)) << from.toStdString();
        EXPECT_TRUE(has(u"<strong><em>both</em></strong>|<em><strong>both</strong></em>"_qs))
            << from.toStdString();
    }
}

TEST(Consumers, AHostileCardStillGivesValidFiles)
{
    Document d(u"A & B ]]>"_qs, {hostileCard()});
    const QString folder = makeFolder(u"hostile"_qs);
    const auto docx = DocumentFormats::data(DocumentFormat::word, d);
    ASSERT_TRUE(docx);
    ASSERT_TRUE(writeFile(folder + u"/hostile.docx"_qs, *docx));
    ASSERT_TRUE(runTool(u"unzip"_qs, {u"-t"_qs, folder + u"/hostile.docx"_qs}).ok());
    ASSERT_TRUE(
        runTool(u"unzip"_qs, {u"-q"_qs, u"-o"_qs, folder + u"/hostile.docx"_qs, u"-d"_qs, folder}).ok());
    const ToolRun lint = runTool(u"xmllint"_qs, {u"--noout"_qs, folder + u"/word/document.xml"_qs});
    EXPECT_TRUE(lint.ok()) << lint.describe();

    const QString python = pythonWithDocx();
    ASSERT_FALSE(python.isEmpty());
    const ToolRun run
        = runTool(python, {u"-c"_qs, QString::fromUtf8(readDocx), folder + u"/hostile.docx"_qs});
    ASSERT_TRUE(run.ok()) << run.describe();
    const QJsonArray paragraphs = QJsonDocument::fromJson(run.out).array();
    const QString body = paragraphWith(paragraphs, u"bell"_qs)[u"text"_qs].toString();
    EXPECT_EQ(body, u"bell nul lone low ]]> & <tag> \"q\" 'a' 😀  end"_qs);
    EXPECT_EQ(paragraphWith(paragraphs, u"b & 😀"_qs)[u"text"_qs].toString(), u"•\tb & 😀 ]]>"_qs);

    // The Markdown is valid UTF-8 whatever the card held.
    const auto markdown = DocumentFormats::data(DocumentFormat::markdown, d);
    ASSERT_TRUE(markdown);
    EXPECT_TRUE(text::decodeUtf8Strict(*markdown).has_value());
    EXPECT_TRUE(markdown->contains("😀"));
}

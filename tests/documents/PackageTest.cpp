/*
 * Checks the Word package from its fixed XML parts down to the bytes of the ZIP around them, and
 * the choice of a format by extension or content type. The expected parts are spelled out here,
 * and archives are taken apart by readZip, which shares no code with the writer, so that one
 * mistake is less likely to hide in both. CRC values are compared with zlib and with known
 * constants. One sample document serves the package and Markdown tests.
 */
#include "Fixtures.h"
#include "ZipReader.h"

#include "documents/DocumentFormat.h"
#include "documents/DocxWriter.h"
#include "documents/MarkdownWriter.h"
#include "documents/StoredZip.h"

#include <QMimeDatabase>

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

// The four parts that never change, written out in full.
const QByteArray contentTypes
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
      R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
      R"(</Types>)";
// A target is relative to the folder that holds the _rels folder, here the package root, hence
// word/document.xml.
const QByteArray packageRelationships
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
      R"(</Relationships>)";
// This part lies in word/_rels, so styles.xml means word/styles.xml. rId1 may be used again, as
// identifiers count within one relationships part.
const QByteArray documentRelationships
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
      R"(</Relationships>)";
// Font sizes are in half-points: 22, 36 and 28 are 11, 18 and 14 points.
const QByteArray styles
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
      R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"/>)"
      R"(<w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>)"
      R"(<w:spacing w:after="120" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
      R"(<w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/>)"
      R"(<w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:bCs/>)"
      R"(<w:sz w:val="36"/><w:szCs w:val="36"/></w:rPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>)"
      R"(<w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/>)"
      R"(<w:spacing w:before="200" w:after="80"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:bCs/>)"
      R"(<w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>)"
      R"(</w:styles>)";

Document sample()
{
    return document(u"Ideas — 14 December 2026"_s,
        {section(u"Plan"_s, {bullet(u"x"_s), textLine({bold(u"b"_s), plain(u" "_s), italic(u"i 😀"_s)})}),
            section(std::nullopt, {numbered(u"one"_s)})});
}

std::uint32_t zlibCrc(const QByteArray& bytes)
{
    return std::uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

} // namespace

TEST(DocxPackage, FixedPartsAreTheseBytes)
{
    EXPECT_EQ(DocxWriter::contentTypes().toUtf8(), contentTypes);
    EXPECT_EQ(DocxWriter::packageRelationships().toUtf8(), packageRelationships);
    EXPECT_EQ(DocxWriter::documentRelationships().toUtf8(), documentRelationships);
    EXPECT_EQ(DocxWriter::styles().toUtf8(), styles);
}

TEST(DocxPackage, HoldsTheFivePartsStoredAndDeterministic)
{
    const Document d = sample();
    const std::optional<QByteArray> bytes = DocxWriter::package(d);
    ASSERT_TRUE(bytes);
    const QByteArray main = DocxWriter::documentXML(d).toUtf8();
    // 2965 is what surrounds the document part: five local headers of 30 bytes, five central ones
    // of 46, the end record of 22, the names twice (2 * 90) and 2383 bytes in the four fixed
    // parts. 150 + 230 + 22 + 180 + 2383 = 2965. A renamed or changed fixed part moves this
    // number.
    EXPECT_EQ(bytes->size(), 2965 + main.size());
    EXPECT_EQ(DocxWriter::package(d), bytes); // no clock, no random identifiers
    EXPECT_EQ(DocumentFormats::data(DocumentFormat::word, d), bytes);

    const ZipReading zip = readZip(*bytes);
    EXPECT_TRUE(zip.faults.isEmpty()) << zip.faults.join(u"; "_s).toStdString();
    ASSERT_EQ(zip.entries.size(), 5);
    const QStringList names = {u"[Content_Types].xml"_s, u"_rels/.rels"_s, u"word/document.xml"_s,
        u"word/_rels/document.xml.rels"_s, u"word/styles.xml"_s};
    const QList<QByteArray> contents
        = {contentTypes, packageRelationships, main, documentRelationships, styles};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(zip.entries[i].name, names[i]);
        EXPECT_EQ(zip.entries[i].bytes, contents[i]) << i;
        // A DOS date holds the day in the low five bits, the month in the next four and the years
        // since 1980 above them: 1 + (1 << 5) = 0x21.
        EXPECT_EQ(zip.entries[i].dosDate, 0x0021) << i; // 1 January 1980
        EXPECT_EQ(zip.entries[i].dosTime, 0) << i;
    }
    // The CRC of the content types sits at offset 14 of the first local header.
    EXPECT_EQ(bytes->mid(14, 4), StoredZip::le32(zlibCrc(contentTypes)));

    // An empty document is surrounded by the same 2965 bytes, as only the document part depends on
    // the content.
    const std::optional<QByteArray> empty = DocxWriter::package(Document());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 2965 + DocxWriter::documentXML(Document()).toUtf8().size());
}

TEST(StoredZip, Crc32MatchesKnownValuesAndZlib)
{
    EXPECT_EQ(StoredZip::crc32(""), 0u);
    EXPECT_EQ(StoredZip::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(StoredZip::crc32("a"), 0xE8B7BE43u);
    EXPECT_EQ(StoredZip::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    // The table has one entry per byte value; checks at both ends and at 1 catch a wrong
    // polynomial or bit order.
    EXPECT_EQ(StoredZip::table()[0], 0u);
    EXPECT_EQ(StoredZip::table()[1], 0x77073096u);
    EXPECT_EQ(StoredZip::table()[255], 0x2D02EF8Du);

    // A fixed seed gives the same buffers in each run, so a failure can be repeated. Lengths lie
    // between 0 and 4999, and the inner loop fills the uninitialized bytes before they are read.
    std::mt19937 random(20261214);
    for (int n = 0; n < 200; ++n) {
        QByteArray buffer(qsizetype(random() % 5000), Qt::Uninitialized);
        for (char& b : buffer)
            b = char(random());
        EXPECT_EQ(StoredZip::crc32(buffer), zlibCrc(buffer)) << "length " << buffer.size();
    }
}

TEST(StoredZip, Le32IsLittleEndian)
{
    // The low byte comes first: 0x04034B50 gives 50 4B 03 04, which starts with the letters PK.
    EXPECT_EQ(StoredZip::le32(0x04034B50), QByteArray("PK\x03\x04", 4));
    EXPECT_EQ(StoredZip::le32(0), QByteArray(4, '\0'));
    EXPECT_EQ(StoredZip::le32(0xFFFFFFFF), QByteArray(4, '\xFF'));
}

TEST(StoredZip, ArchiveReadsBackEntryForEntry)
{
    // Holding each of the 256 byte values, zero and line ends among them, this shows that contents
    // pass through unchanged.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    const QList<StoredZip::Entry> entries
        = {{u"a.txt"_s, "hello"}, {u"empty"_s, {}}, {u"dir/binary.bin"_s, binary}, {u"naïve/😀.txt"_s, "x"}};
    const std::optional<QByteArray> archive = StoredZip::archive(entries);
    ASSERT_TRUE(archive);
    const ZipReading zip = readZip(*archive);
    EXPECT_TRUE(zip.faults.isEmpty()) << zip.faults.join(u"; "_s).toStdString();
    ASSERT_EQ(zip.entries.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(zip.entries[i].name, entries[i].name);
        EXPECT_EQ(zip.entries[i].bytes, entries[i].bytes);
    }

    const std::optional<QByteArray> none = StoredZip::archive({});
    ASSERT_TRUE(none);
    // With no entries just the end record remains: 4 signature bytes and 18 zeros, 22 in all.
    EXPECT_EQ(*none, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
}

TEST(StoredZip, RefusesWhatAZipWithoutZip64CannotHold)
{
    // 65534 is 0xFFFE, the highest count that archive() is expected to accept. An empty entry with
    // a one-letter name takes 31 + 47 = 78 bytes, so the archive is about 5 MB, and it is the
    // count, not the size, that reaches a limit. The parentheses matter: they ask for this many
    // copies of one entry.
    QList<StoredZip::Entry> many(65534, StoredZip::Entry {u"e"_s, {}});
    const std::optional<QByteArray> most = StoredZip::archive(many);
    ASSERT_TRUE(most);
    const ZipReading zip = readZip(*most);
    EXPECT_TRUE(zip.faults.isEmpty());
    EXPECT_EQ(zip.entries.size(), 65534);

    many.append(StoredZip::Entry {u"e"_s, {}}); // 0xFFFF marks ZIP64 to a reader
    EXPECT_FALSE(StoredZip::archive(many));
}

TEST(DocumentFormat, ExtensionsAndContentTypes)
{
    struct Case {
        QString extension;
        std::optional<DocumentFormat> format;
    };
    // Extensions match in upper, lower and mixed case. The older doc must not be taken for docx,
    // and an empty extension selects no format.
    const Case cases[] = {{u"docx"_s, DocumentFormat::word}, {u"DOCX"_s, DocumentFormat::word},
        {u"md"_s, DocumentFormat::markdown}, {u"Markdown"_s, DocumentFormat::markdown},
        {u"txt"_s, std::nullopt}, {u""_s, std::nullopt}, {u"doc"_s, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(DocumentFormats::fromFileExtension(c.extension), c.format) << c.extension.toStdString();

    EXPECT_EQ(DocumentFormats::allCases[0], DocumentFormat::word);
    EXPECT_EQ(DocumentFormats::allCases[1], DocumentFormat::markdown);
    const QMimeType word = DocumentFormats::contentType(DocumentFormat::word);
    const QMimeType markdown = DocumentFormats::contentType(DocumentFormat::markdown);
    EXPECT_TRUE(word.isValid());
    EXPECT_NE(word, markdown);
    EXPECT_EQ(DocumentFormats::fromContentType(word), DocumentFormat::word);
    EXPECT_EQ(DocumentFormats::fromContentType(markdown), DocumentFormat::markdown);
    EXPECT_EQ(DocumentFormats::fromContentType(std::nullopt), std::nullopt);
    // Plain text is the parent type of Markdown in the shared MIME database, yet it must not count
    // as Markdown.
    EXPECT_EQ(
        DocumentFormats::fromContentType(QMimeDatabase().mimeTypeForName(u"text/plain"_s)), std::nullopt);
    // The names are compared only where the MIME database knows Markdown; the checks above do not
    // depend on that.
    if (QMimeDatabase().mimeTypeForName(u"text/markdown"_s).isValid()) {
        EXPECT_EQ(word.name(), u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s);
        EXPECT_EQ(markdown.name(), u"text/markdown"_s);
    }
}

// The sample's dash and emoji make the result depend on the encoding: in Latin-1 they would be
// lost.
TEST(DocumentFormat, MarkdownIsTheWriterTextInUtf8)
{
    const Document d = sample();
    EXPECT_EQ(DocumentFormats::data(DocumentFormat::markdown, d), MarkdownWriter::render(d).toUtf8());
}

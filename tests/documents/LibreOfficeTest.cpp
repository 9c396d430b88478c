// LibreOffice is large to install, so this check runs only where it is present
// (ctest -L libreoffice).
#include "Fixtures.h"
#include "TestEnvironment.h"
#include "Tools.h"

#include "documents/DocumentFormat.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

// Writes a Word file, lets soffice convert it to PDF and to plain text, then looks for the cards'
// words in the text, since text inside a PDF is commonly compressed.
TEST(LibreOffice, ConvertsTheDocumentToPdfWithEveryCardsText)
{
    const QString soffice = findTool(u"soffice"_s);
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";

    Note plan;
    plan.header = u"Plan"_s;
    plan.body = {textLine({plain(u"Alpha "_s), bold(u"bravo"_s), plain(u" "_s), italic(u"charlie"_s)}),
        bullet(u"delta"_s), bullet(u"echo"_s, 1), numbered(u"foxtrot"_s), todo(u"golf"_s, true)};
    Note untitled;
    untitled.body = {textLine(u"hotel india"_s)};
    const Document d(u"Ideas — 14 December 2026"_s, {plan, untitled, hostileCard()});

    const QString folder = makeFolder(u"libreoffice"_s);
    const QString docx = folder + u"/Ideas.docx"_s;
    const auto bytes = DocumentFormats::data(DocumentFormat::word, d);
    ASSERT_TRUE(bytes && writeFile(docx, *bytes));

    // Its own profile, so that no running LibreOffice or user setting takes part.
    const QString profile
        = u"-env:UserInstallation="_s + QUrl::fromLocalFile(folder + u"/profile"_s).toString();
    // The part after the first colon names the export filter and its encoding, so that the result
    // can be read as UTF-8 below. Both results take the base name of the input: Ideas.pdf and
    // Ideas.txt.
    for (const QString& target : {u"pdf"_s, u"txt:Text (encoded):UTF8"_s}) {
        // Each conversion gets four minutes, as the first start also has to create the new
        // profile.
        const ToolRun run = runTool(soffice,
            {profile, u"--headless"_s, u"--norestore"_s, u"--convert-to"_s, target, u"--outdir"_s, folder,
                docx},
            240000);
        ASSERT_TRUE(run.ok()) << run.describe();
    }

    QFile pdf(folder + u"/Ideas.pdf"_s);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdf.readAll();
    EXPECT_TRUE(pdfBytes.startsWith("%PDF-"));
    // PDF allows both spellings, with and without a space between key and name.
    EXPECT_TRUE(pdfBytes.contains("/Type/Page") || pdfBytes.contains("/Type /Page"));

    // The same conversion to text shows that every card's words came through.
    QFile txt(folder + u"/Ideas.txt"_s);
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QString words = QString::fromUtf8(txt.readAll());
    // Alpha bravo charlie lies in four runs, so it is found only if their spaces survive; ]]> &
    // <tag> shows that escaped characters come back as themselves.
    for (const QString& w : {u"Ideas — 14 December 2026"_s, u"Plan"_s, u"Alpha bravo charlie"_s, u"delta"_s,
             u"echo"_s, u"foxtrot"_s, u"golf"_s, u"hotel india"_s, u"]]> & <tag>"_s, u"😀"_s})
        EXPECT_TRUE(words.contains(w)) << w.toStdString() << "\n" << words.toStdString();
}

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

using namespace pinwick;
using namespace pinwick::test;

TEST(LibreOffice, ConvertsTheDocumentToPdfWithEveryCardsText)
{
    const QString soffice = findTool(u"soffice"_qs);
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";

    Note plan;
    plan.header = u"Plan"_qs;
    plan.body = {textLine({plain(u"Alpha "_qs), bold(u"bravo"_qs), plain(u" "_qs), italic(u"charlie"_qs)}),
        bullet(u"delta"_qs), bullet(u"echo"_qs, 1), numbered(u"foxtrot"_qs), todo(u"golf"_qs, true)};
    Note untitled;
    untitled.body = {textLine(u"hotel india"_qs)};
    const Document d(u"Ideas — 14 December 2026"_qs, {plan, untitled, hostileCard()});

    const QString folder = makeFolder(u"libreoffice"_qs);
    const QString docx = folder + u"/Ideas.docx"_qs;
    const auto bytes = DocumentFormats::data(DocumentFormat::word, d);
    ASSERT_TRUE(bytes && writeFile(docx, *bytes));

    // Its own profile, so that no running LibreOffice or user setting takes part.
    const QString profile
        = u"-env:UserInstallation="_qs + QUrl::fromLocalFile(folder + u"/profile"_qs).toString();
    for (const QString& target : {u"pdf"_qs, u"txt:Text (encoded):UTF8"_qs}) {
        const ToolRun run = runTool(soffice,
            {profile, u"--headless"_qs, u"--norestore"_qs, u"--convert-to"_qs, target, u"--outdir"_qs, folder,
                docx},
            240000);
        ASSERT_TRUE(run.ok()) << run.describe();
    }

    QFile pdf(folder + u"/Ideas.pdf"_qs);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdf.readAll();
    EXPECT_TRUE(pdfBytes.startsWith("%PDF-"));
    EXPECT_TRUE(pdfBytes.contains("/Type/Page") || pdfBytes.contains("/Type /Page"));

    // The same conversion to text shows that every card's words came through.
    QFile txt(folder + u"/Ideas.txt"_qs);
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QString words = QString::fromUtf8(txt.readAll());
    for (const QString& w :
        {u"Ideas — 14 December 2026"_qs, u"Plan"_qs, u"Alpha bravo charlie"_qs, u"delta"_qs, u"echo"_qs,
            u"foxtrot"_qs, u"golf"_qs, u"hotel india"_qs, u"]]> & <tag>"_qs, u"😀"_qs})
        EXPECT_TRUE(words.contains(w)) << w.toStdString() << "\n" << words.toStdString();
}

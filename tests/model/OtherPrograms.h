#pragma once

// What another Markdown program makes of a card file.

#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace pinwick {

// cmark-gfm's HTML of a Markdown text, read as GitHub reads it (tables, task
// lists, bare web addresses); empty when the program is not there.
inline QString otherProgramsHtml(const QString& markdown)
{
    using namespace Qt::StringLiterals;
    const QString program = QStandardPaths::findExecutable(u"cmark-gfm"_s);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program,
        {u"-e"_s, u"table"_s, u"-e"_s, u"tasklist"_s, u"-e"_s, u"autolink"_s, u"-e"_s, u"strikethrough"_s});
    process.write(markdown.toUtf8());
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The links and images in that HTML, each tag as written, in order.
inline QStringList linkTags(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<(?:a|img) [^>]*>"));
    QStringList tags;
    for (const QRegularExpressionMatch& m : tag.globalMatch(html))
        tags.append(m.captured());
    return tags;
}

} // namespace pinwick

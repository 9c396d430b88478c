/*
 * Builds the helper's command from the application's own path, and renders it as shell text by
 * quoting each word separately.
 */
#include "handoff/HelperCommand.h"

#include "handoff/InstallLayout.h"

#include <QDir>

#include <algorithm>

namespace pinwick {

namespace {

bool isBare(QChar c)
{
    // A space, a quote, "$", "~" or a non-ASCII letter is outside this set, so a word holding one
    // gets quoted.
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || QStringView(u"@/._-+=:,%").contains(c);
}

} // namespace

HelperCommand HelperCommand::forApp(const QString& appPath, const std::optional<QString>& scratchFolder)
{
    HelperCommand command {InstallLayout::helperFromApp(appPath), {}, RunPlace::ofApp(appPath)};
    if (scratchFolder)
        command.arguments = {QStringLiteral("-TesselFolder"), *scratchFolder};
    return command;
}

QString HelperCommand::shellQuoted(const QString& word)
{
    // An empty word needs its quotes, or it would vanish from the line.
    if (!word.isEmpty() && std::all_of(word.begin(), word.end(), isBare))
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each one closes the quoting, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString HelperCommand::shellLine() const
{
    QStringList words {shellQuoted(executable)};
    for (const QString& argument : arguments)
        words.append(shellQuoted(argument));
    return words.join(QLatin1Char(' '));
}

bool HelperCommand::isTemporary() const
{
    return place.isTemporary();
}

} // namespace pinwick

#include "onboarding/WelcomeCopy.h"

#include "fs/Folders.h"
#include "settings/Launch.h"

#include <QDir>
#include <QRegularExpression>

#ifndef PINWICK_UPDATE_DOMAIN
#define PINWICK_UPDATE_DOMAIN ""
#endif

namespace pinwick {

WelcomeCopy::WelcomeCopy()
    : WelcomeCopy(defaultNotesFolder())
{ }

WelcomeCopy::WelcomeCopy(const QString& folder)
    : WelcomeCopy(folder, QDir::homePath())
{ }

WelcomeCopy::WelcomeCopy(const QString& folder, const QString& home)
    : title(QStringLiteral("Welcome to Pinwick"))
    , intro(
          QStringLiteral("Every note is a small card on your screen. The tour takes two minutes on your real "
                         "desk, and nothing happens until you click."))
    , folder(folder)
    , agreement(QStringLiteral("I agree to the"))
    , terms(QStringLiteral("Terms of Use"))
{
    // Nothing asks for the Documents folder on Linux, and Pinwick never checks for new versions here:
    // a newer one is installed the way this one was.
    disclosures = {
        {QStringLiteral("Your notes are files."),
            QStringLiteral("Each card is a Markdown file in ") + Launch::shownFolder(folder, home)
                + QStringLiteral(". When you continue, Pinwick makes this folder if it is missing; "
                                 "nothing asks you for permission.")},
        {QStringLiteral("Pinwick never checks for new versions."),
            QStringLiteral("Nothing leaves your computer. Install a newer version the way you installed "
                           "this one.")},
    };
}

std::optional<QString> WelcomeCopy::updateDomain()
{
    const QString domain = QStringLiteral(PINWICK_UPDATE_DOMAIN).trimmed();
    if (domain.isEmpty())
        return std::nullopt;
    return domain;
}

std::optional<QUrl> WelcomeCopy::termsPage(const std::optional<QString>& domain)
{
    if (!domain)
        return std::nullopt;
    // A host name only: a build setting with a path, a port or a user in it is not a domain.
    static const QRegularExpression hostName(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    if (!hostName.match(*domain).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(*domain);
    url.setPath(QStringLiteral("/terms/"));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace pinwick

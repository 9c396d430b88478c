/*
 * Remembers the version of a waiting update and builds the menu title from it; the feed address
 * comes from the build's plan.
 */
#include "settings/Updates.h"

namespace pinwick {

// plan_ is computed from the member build_, since the parameter has been moved from by then. This
// needs build_ to stay declared before plan_.
Updates::Updates(BuildInfo build, bool isScratch)
    : build_(std::move(build))
    , plan_(build_.plan(isScratch))
{ }

QString Updates::menuTitle() const
{
    if (waiting_)
        return QStringLiteral("Update to ") + *waiting_ + QStringLiteral("…");
    return QStringLiteral("Check for Updates…");
}

std::optional<QString> Updates::feedAddress() const
{
    if (!plan_.feed)
        return std::nullopt;
    return plan_.feed->url.toString(QUrl::FullyEncoded);
}

void Updates::willShowUpdate(const QString& displayVersion, const QString& version, bool userInitiated)
{
    // An update the user asked for leaves waiting_ as it was; it does not clear an earlier one.
    if (!userInitiated)
        waiting_ = versionText(displayVersion, version);
}

QString Updates::versionText(const QString& displayVersion, const QString& version)
{
    return displayVersion + QStringLiteral(" (") + version + QLatin1Char(')');
}

} // namespace pinwick

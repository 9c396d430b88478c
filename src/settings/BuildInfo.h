#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace pinwick {

struct UpdatePlan;

// What build this is: version texts, the commit it was made from, and its update feed.
struct BuildInfo {
    // The commit and whether the tree had local changes.
    struct Stamp {
        QString commit; // 40 lower-case hexadecimal digits
        bool dirty = false;

        // None unless the commit is 40 lower-case hex digits and dirty is "YES" or "NO".
        static std::optional<Stamp> make(
            const std::optional<QString>& commit, const std::optional<QString>& dirty);
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    // A checked update feed; the signing key is checked, not kept.
    struct Feed {
        QUrl url;

        static std::optional<Feed> make(
            const std::optional<QString>& url, const std::optional<QString>& publicKey, bool isUpdateTest);
        friend bool operator==(const Feed& a, const Feed& b) { return a.url == b.url; }
    };

    QString version;
    QString number;
    std::optional<Stamp> stamp;
    std::optional<Feed> feed;
    bool isUpdateTest = false;

    // Reads the keys of BuildInfoKey; a value counts only when it is a string.
    explicit BuildInfo(const QVariantMap& info);

    // The information this program was built with, read once.
    static const BuildInfo& current();
    // What the build generated for current().
    static QVariantMap generatedInfo();

    // "Version 1.4 (87), commit 1a2b3c4" and the like.
    QString versionLine() const;
    UpdatePlan plan(bool isScratch) const;
};

// Whether this build checks for updates, and if not, why.
struct UpdatePlan {
    enum class Reason { notPackaged, scratchRun };

    std::optional<BuildInfo::Feed> feed; // present exactly for a check
    Reason reason = Reason::notPackaged; // for off

    static UpdatePlan check(BuildInfo::Feed feed) { return {std::move(feed), Reason::notPackaged}; }
    static UpdatePlan off(Reason reason) { return {std::nullopt, reason}; }
    bool isCheck() const { return feed.has_value(); }

    friend bool operator==(const UpdatePlan& a, const UpdatePlan& b)
    {
        return a.isCheck() ? a.feed == b.feed : !b.isCheck() && a.reason == b.reason;
    }
};

// The keys of the build information the build generates.
namespace BuildInfoKey {
inline const QString version = QStringLiteral("Version");
inline const QString number = QStringLiteral("BuildNumber");
inline const QString commit = QStringLiteral("PinwickCommit");
inline const QString treeDirty = QStringLiteral("PinwickTreeDirty");
inline const QString updateTest = QStringLiteral("PinwickUpdateTest");
inline const QString feedURL = QStringLiteral("PinwickUpdateFeed");
inline const QString publicKey = QStringLiteral("PinwickUpdatePublicKey");
} // namespace BuildInfoKey

} // namespace pinwick

/*
 * Turns the generated key/value map into checked facts about the build and decides from them
 * whether updates are looked for. The constructor reads strings through stringAt() and passes them
 * to the two make() functions, which give nothing when a part is absent or malformed.
 * versionLine() and plan() then work from the resulting optionals and never look at the raw map
 * again.
 */
#include "settings/BuildInfo.h"

namespace pinwick {

namespace {

std::optional<QString> stringAt(const QVariantMap& info, const QString& key)
{
    // A value of another type counts as absent, so a boolean true stored for a flag is not
    // converted to text.
    const auto found = info.constFind(key);
    if (found == info.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

bool isBase64Of32Bytes(const QString& text)
{
    // Strict: padded to whole groups, nothing outside the alphabet.
    if (text.size() % 4 != 0)
        return false;
    // toLatin1() turns characters beyond Latin-1 into "?", which is outside the alphabet and stops
    // the decoding. 32 bytes take 44 characters, the last one "=".
    const auto decoded
        = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32;
}

} // namespace

std::optional<BuildInfo::Stamp> BuildInfo::Stamp::make(
    const std::optional<QString>& commit, const std::optional<QString>& dirty)
{
    if (!commit || commit->size() != 40)
        return std::nullopt;
    for (QChar c : *commit) {
        if (!QStringView(u"0123456789abcdef").contains(c))
            return std::nullopt;
    }
    // An absent optional equals neither text, so a missing flag ends in no stamp instead of
    // passing for an unchanged tree.
    if (dirty == QLatin1String("YES"))
        return Stamp {*commit, true};
    if (dirty == QLatin1String("NO"))
        return Stamp {*commit, false};
    return std::nullopt;
}

std::optional<BuildInfo::Feed> BuildInfo::Feed::make(
    const std::optional<QString>& url, const std::optional<QString>& publicKey, bool isUpdateTest)
{
    if (!url)
        return std::nullopt;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid() || url->isEmpty())
        return std::nullopt;
    const QString host = parsed.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return std::nullopt;
    if (!publicKey || !isBase64Of32Bytes(*publicKey))
        return std::nullopt;
    // The scheme as written: QUrl lower-cases it, and "HTTPS" must not pass.
    const qsizetype colon = url->indexOf(QLatin1Char(':'));
    const QString scheme = colon > 0 ? url->left(colon) : QString();
    if (scheme == QLatin1String("https"))
        return Feed {parsed};
    // Plain http passes only for an update-test build and these two exact host names.
    const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
    if (scheme == QLatin1String("http") && isUpdateTest && loopback)
        return Feed {parsed};
    return std::nullopt;
}

BuildInfo::BuildInfo(const QVariantMap& info)
    : version(stringAt(info, BuildInfoKey::version).value_or(QStringLiteral("?")))
    , number(stringAt(info, BuildInfoKey::number).value_or(QStringLiteral("?")))
    , isUpdateTest(stringAt(info, BuildInfoKey::updateTest) == QLatin1String("YES"))
{
    // The body runs after the initialisers, so isUpdateTest is already set when the feed check
    // needs it.
    stamp = Stamp::make(stringAt(info, BuildInfoKey::commit), stringAt(info, BuildInfoKey::treeDirty));
    feed = Feed::make(
        stringAt(info, BuildInfoKey::feedURL), stringAt(info, BuildInfoKey::publicKey), isUpdateTest);
}

const BuildInfo& BuildInfo::current()
{
    static const BuildInfo info(generatedInfo());
    return info;
}

QString BuildInfo::versionLine() const
{
    QString line = QStringLiteral("Version ") + version + QStringLiteral(" (") + number + QLatin1Char(')');
    if (!stamp)
        return line + QStringLiteral(", a development build");
    line += QStringLiteral(", commit ") + stamp->commit.left(7);
    if (stamp->dirty)
        line += QStringLiteral(" with local changes");
    return line;
}

UpdatePlan BuildInfo::plan(bool isScratch) const
{
    // Both parts are required: a valid feed without a stamp still counts as not packaged. This
    // test comes before the scratch one, so its reason wins when both apply.
    if (!stamp || !feed)
        return UpdatePlan::off(UpdatePlan::Reason::notPackaged);
    if (isScratch && !isUpdateTest)
        return UpdatePlan::off(UpdatePlan::Reason::scratchRun);
    return UpdatePlan::check(*feed);
}

} // namespace pinwick

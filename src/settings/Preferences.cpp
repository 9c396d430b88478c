/*
 * Turns raw store values into typed settings and back. Reads check what is stored and fall back to
 * a default or to none, so callers need no checks of their own for missing or damaged entries.
 * Writes go straight to the shared store, and a setting that is absent is written by removing its
 * key.
 */
#include "settings/Preferences.h"

#include <QJsonArray>

#include <cmath>

namespace pinwick {

WalkthroughSeen walkthroughStage(qint64 stored)
{
    if (stored < 1)
        return WalkthroughSeen::notShown;
    if (stored == 1)
        return WalkthroughSeen::dotPending;
    return WalkthroughSeen::seen;
}

qint64 Preferences::integer(const QString& key) const
{
    return defaults_ ? defaults_->integerValue(key).value_or(0) : 0;
}

TextSize Preferences::textSize() const
{
    if (!defaults_)
        return TextSize::standard;
    const std::optional<QString> raw = defaults_->stringValue(DefaultsKey::textSize);
    return raw ? TextSizes::fromRawValue(*raw).value_or(TextSize::standard) : TextSize::standard;
}

Shortcut Preferences::shortcut() const
{
    const QJsonValue stored
        = defaults_ ? defaults_->value(DefaultsKey::shortcut) : QJsonValue(QJsonValue::Undefined);
    // A missing key arrives here as Undefined, which fromStored() refuses like damaged data, so
    // both end at the default.
    return Shortcut::fromStored(stored).value_or(Shortcut::defaultShortcut());
}

void Preferences::setShortcut(const Shortcut& shortcut)
{
    if (defaults_)
        defaults_->setValue(DefaultsKey::shortcut, shortcut.stored());
}

LaunchRecords Preferences::records() const
{
    // Without a store everything counts as seen. Reading on through integer() would give 0, which
    // means the opposite: nothing shown yet.
    if (!defaults_)
        return {true, true, WalkthroughSeen::seen};
    // WelcomeSeen is a number, not a flag: 6 still counts as not seen, 7 as seen.
    return {
        integer(DefaultsKey::welcomeSeen) > 6,
        defaults_->boolValue(DefaultsKey::tourSeen).value_or(false),
        walkthroughStage(integer(DefaultsKey::walkthroughSeen)),
    };
}

std::optional<QString> Preferences::documentFolder() const
{
    if (!defaults_)
        return std::nullopt;
    const std::optional<QString> path = defaults_->stringValue(DefaultsKey::lastDocumentFolder);
    if (!path || !path->startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path;
}

void Preferences::setDocumentFolder(const std::optional<QString>& folder)
{
    if (!defaults_)
        return;
    if (folder)
        defaults_->setValue(DefaultsKey::lastDocumentFolder, *folder);
    else
        defaults_->remove(DefaultsKey::lastDocumentFolder);
}

std::optional<QSizeF> Preferences::enlargeSize() const
{
    if (!defaults_)
        return std::nullopt;
    const QJsonValue stored = defaults_->value(DefaultsKey::enlargeSize);
    if (!stored.isArray())
        return std::nullopt;
    const QJsonArray pair = stored.toArray();
    if (pair.size() != 2)
        return std::nullopt;
    // Both numbers must be finite and above zero: [640, 480] gives a size, [640, 0] gives none.
    for (const QJsonValue& element : pair) {
        if (!element.isDouble() || !std::isfinite(element.toDouble()) || element.toDouble() <= 0)
            return std::nullopt;
    }
    return QSizeF(pair[0].toDouble(), pair[1].toDouble());
}

AIToolSettings Preferences::aiTools() const
{
    AIToolSettings settings;
    if (!defaults_)
        return settings;
    settings.enabled = defaults_->boolValue(DefaultsKey::aiToolsEnabled).value_or(true);
    // Anything but "bottom", a missing key included, means top.
    settings.landing = defaults_->stringValue(DefaultsKey::aiToolsLanding) == QLatin1String("bottom")
        ? Landing::bottom
        : Landing::top;
    // Clipped, and the built-in text itself counts as not edited.
    settings.instruction = Instruction::fromEdited(defaults_->stringValue(DefaultsKey::aiToolsInstruction));
    return settings;
}

void Preferences::setAITools(const AIToolSettings& settings)
{
    if (!defaults_)
        return;
    defaults_->setValue(DefaultsKey::aiToolsEnabled, settings.enabled);
    defaults_->setValue(DefaultsKey::aiToolsLanding,
        settings.landing == Landing::bottom ? QStringLiteral("bottom") : QStringLiteral("top"));
    // Without an edit the key is removed, so an earlier edit can't come back on the next read.
    if (settings.instruction.edited)
        defaults_->setValue(DefaultsKey::aiToolsInstruction, *settings.instruction.edited);
    else
        defaults_->remove(DefaultsKey::aiToolsInstruction);
}

} // namespace pinwick

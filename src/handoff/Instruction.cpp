/*
 * Holds the text for AI tools as either nothing, meaning the built-in one, or an edited copy
 * within the byte limit. Text from the settings file passes through fromEdited() to edit(), which
 * clips it and compares it with the built-in text. Trimming waits until forSession(), so the
 * stored text keeps its outer white space.
 */
#include "handoff/Instruction.h"

#include "handoff/AddCard.h"
#include "handoff/Json.h"
#include "text/Text.h"

#include <QFile>

namespace pinwick {

namespace {
// The settings file is small; a huge one is not ours to read.
constexpr qint64 settingsReadLimit = 16 * 1024 * 1024;
} // namespace

const QString& Instruction::builtIn()
{
    static const QString text = QStringLiteral(
        "Pinwick keeps sticky-note cards on the user's Linux desktop, for ideas, to-dos and things to "
        "remember "
        "later. A card has a title, then lines, bullets or checkboxes (up to 3 levels). Cards scroll, so "
        "length "
        "is fine, but the first few lines are what the user sees at a glance: lead with what matters, and "
        "keep "
        "one topic per card. Create a card only when the user asks; you may offer when something looks worth "
        "saving.");
    return text;
}

QString Instruction::clipped(QStringView text)
{
    if (utf8Length(text) <= byteLimit)
        return text.toString();
    return text::clipGraphemes(text, -1, byteLimit);
}

Instruction Instruction::fromEdited(const std::optional<QString>& text)
{
    Instruction instruction;
    if (text)
        instruction.edit(*text);
    return instruction;
}

void Instruction::edit(const QString& text)
{
    // Clipping comes first, so that the comparison sees exactly what would be stored.
    QString kept = clipped(text);
    if (kept == builtIn())
        edited.reset();
    else
        edited = std::move(kept);
}

std::optional<QString> Instruction::forSession() const
{
    // An edited text that is empty or blank still counts as edited: it yields none, not the
    // built-in text.
    const QString& text = edited ? *edited : builtIn();
    const QStringView trimmed = text::trimWhiteSpace(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toString();
}

Instruction Instruction::saved(const QString& settingsFile)
{
    QFile file(settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return fromEdited(std::nullopt);
    // One byte past the limit is enough to tell a file that is too big from one that just fits,
    // without loading the rest.
    const QByteArray bytes = file.read(settingsReadLimit + 1);
    if (bytes.size() > settingsReadLimit)
        return fromEdited(std::nullopt);
    const std::optional<QJsonObject> settings = json::parseObject(bytes);
    if (!settings)
        return fromEdited(std::nullopt);
    const QJsonValue value = settings->value(QLatin1String("AIToolsInstruction"));
    if (!value.isString())
        return fromEdited(std::nullopt);
    return fromEdited(value.toString());
}

} // namespace pinwick

#pragma once

#include "handoff/ToolReply.h"
#include "model/CardColor.h"
#include "model/Note.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>

namespace pinwick {

// A card as an AI tool sends it, checked the same way by both programs.
struct AddCard {
    // Why a card was refused; each refusal has its fixed reply.
    enum class Refusal { noTitle, bodyNotText, badColor, tooLong };

    // Together, the title as sent and the body may have this many bytes of UTF-8.
    static constexpr qsizetype byteLimit = 1'000'000;

    // Neither holds NUL or other C0 controls than the tab and line breaks, nor half a surrogate pair.
    QString title; // one line, never empty
    QString body; // card Markdown, line breaks as sent
    std::optional<CardColor> color;

    // Reads the members "title", "body" and "color"; the first failing check decides the refusal.
    static std::variant<AddCard, Refusal> parse(const QJsonObject& members);
    static ToolReply reply(Refusal refusal);

    // "title", "body" and, only when one was chosen, "color".
    QJsonObject arguments() const;

    // The card's note: the title as header, the body read as Markdown lines with tidied levels.
    Note note() const;

    friend bool operator==(const AddCard&, const AddCard&) = default;
};

// The number of bytes the text has in UTF-8, without converting it.
qsizetype utf8Length(QStringView text);

} // namespace pinwick

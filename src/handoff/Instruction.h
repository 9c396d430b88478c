#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace pinwick {

// The text given to AI tools: the user's edited text, or the built-in one.
struct Instruction {
    // The most bytes of UTF-8 an instruction keeps.
    static constexpr qsizetype byteLimit = 100'000;

    std::optional<QString> edited; // none: the built-in text

    static const QString& builtIn();

    // A text clipped to the limit; the built-in text itself counts as not edited.
    static Instruction fromEdited(const std::optional<QString>& text);
    // The longest prefix of whole characters that fits the limit.
    static QString clipped(QStringView text);
    // The instruction saved in the application's settings file, or the built-in one.
    static Instruction saved(const QString& settingsFile);

    void edit(const QString& text);
    // The text an AI tool is given, trimmed of white space; none when nothing is left.
    std::optional<QString> forSession() const;

    friend bool operator==(const Instruction&, const Instruction&) = default;
};

} // namespace pinwick

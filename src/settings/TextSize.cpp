/*
 * Holds the process-wide text size in one file-local variable and converts sizes to and from their
 * stored strings. Setting the size here emits nothing, so whoever calls setCurrent has to emit
 * didChange itself.
 */
#include "settings/TextSize.h"

namespace pinwick {

namespace {
TextSize currentSize = TextSize::standard;
}

QString TextSizes::rawValue(TextSize size)
{
    switch (size) {
    case TextSize::small:
        return QStringLiteral("small");
    case TextSize::standard:
        return QStringLiteral("standard");
    case TextSize::large:
        return QStringLiteral("large");
    }
    return {};
}

std::optional<TextSize> TextSizes::fromRawValue(const QString& raw)
{
    for (TextSize size : allCases) {
        if (rawValue(size) == raw)
            return size;
    }
    return std::nullopt;
}

std::optional<TextSize> TextSizes::stepped(TextSize size, int step)
{
    // Widened before the addition so that a huge step cannot overflow int. large is 2, so one step
    // more gives 3, outside 0 to 2, and the answer is none. The cast relies on allCases keeping
    // the enum's order.
    const long long position = static_cast<long long>(size) + step;
    if (position < 0 || position >= static_cast<long long>(allCases.size()))
        return std::nullopt;
    return allCases[size_t(position)];
}

TextSize TextSizes::current()
{
    return currentSize;
}

void TextSizes::setCurrent(TextSize size)
{
    currentSize = size;
}

TextSizeNotifier& TextSizeNotifier::instance()
{
    static TextSizeNotifier notifier;
    return notifier;
}

} // namespace pinwick

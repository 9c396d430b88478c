#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace pinwick {

// The size of card text.
enum class TextSize { small, standard, large };

namespace TextSizes {
inline constexpr std::array<TextSize, 3> allCases = {TextSize::small, TextSize::standard, TextSize::large};

// "small", "standard", "large"
QString rawValue(TextSize size);
std::optional<TextSize> fromRawValue(const QString& raw);
// The size that many places further in allCases, or none past either end.
std::optional<TextSize> stepped(TextSize size, int step);

// The process-wide size: standard until start-up sets it; later only TextSizeSetting changes it.
TextSize current();
void setCurrent(TextSize size);
} // namespace TextSizes

// Announces changes of the process-wide text size.
class TextSizeNotifier : public QObject {
    Q_OBJECT
public:
    static TextSizeNotifier& instance();

Q_SIGNALS:
    void didChange();

private:
    TextSizeNotifier() = default;
};

} // namespace pinwick

#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace pinwick {

// A range of UTF-16 units in a text.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    constexpr qsizetype end() const { return location + length; }
    friend constexpr bool operator==(TextRange, TextRange) = default;
};

// The words that name a button inside card text, written in braces.
enum class ChipCode { new_, pop, stack, hide, spread, more };

namespace Chip {
inline constexpr ChipCode allCases[]
    = {ChipCode::new_, ChipCode::pop, ChipCode::stack, ChipCode::hide, ChipCode::spread, ChipCode::more};
// Exactly the six lower-case words.
std::optional<ChipCode> fromRawValue(QStringView word);
QString rawValue(ChipCode code);
// The name of the button the chip shows ("New", "Pop this card out"): what a screen reader speaks and
// a document writes in its place.
QString buttonName(ChipCode code);
} // namespace Chip

struct ChipSpan {
    ChipCode code;
    TextRange range; // braces included
    friend bool operator==(const ChipSpan&, const ChipSpan&) = default;
};

// The chips of a text in ascending order; they never overlap.
class ChipSpans {
public:
    static constexpr qsizetype longestWord = 6; // "spread"

    // Scans the paragraphs that `paragraphsOf` touches, or the whole text.
    explicit ChipSpans(QStringView text, std::optional<TextRange> paragraphsOf = std::nullopt);

    const QList<ChipSpan>& spans() const { return m_spans; }
    auto begin() const { return m_spans.begin(); }
    auto end() const { return m_spans.end(); }
    qsizetype size() const { return m_spans.size(); }
    bool isEmpty() const { return m_spans.isEmpty(); }

    // The parts of a range that no chip covers, in order.
    QList<TextRange> outside(TextRange range) const;
    // A selection adjusted to whole chips.
    TextRange snapped(TextRange range, TextRange from, bool byPointer) const;

private:
    QList<ChipSpan> m_spans;
};

} // namespace pinwick

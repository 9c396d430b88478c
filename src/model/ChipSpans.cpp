/*
 * Finds the button words written in braces in card text and keeps ranges and selections from
 * cutting through them. The constructor makes one pass and stores the spans in text order; outside
 * and snapped only read that list, so their positions must belong to the text that was scanned.
 * The word table is indexed by the enum's value, so the two must keep the same order.
 */
#include "model/ChipSpans.h"

#include <algorithm>

namespace pinwick {

namespace {

const char16_t* const rawValues[] = {u"new", u"pop", u"stack", u"hide", u"spread", u"more"};

bool isParagraphEnd(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000D:
    case 0x0085:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// From the start of the first touched paragraph to the end of the last one,
// its line end included.
TextRange paragraphRange(QStringView text, TextRange range)
{
    // Both ends are clamped first, so a range left over from a longer text can't index past this
    // one.
    qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    qsizetype end = std::clamp<qsizetype>(range.end(), start, text.size());
    while (start > 0 && !isParagraphEnd(text[start - 1]))
        --start;
    // An empty range at a paragraph's start still touches that paragraph.
    if (end > start && isParagraphEnd(text[end - 1]))
        --end;
    while (end < text.size() && !isParagraphEnd(text[end]))
        ++end;
    if (end < text.size()) {
        // CR LF counts as one line end; stopping between the two would leave the LF behind as an
        // empty paragraph.
        if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        ++end;
    }
    return {start, end - start};
}

bool isLowerAscii(QChar c)
{
    return c.unicode() >= u'a' && c.unicode() <= u'z';
}

} // namespace

std::optional<ChipCode> Chip::fromRawValue(QStringView word)
{
    for (ChipCode code : allCases) {
        if (word == QStringView(rawValues[int(code)]))
            return code;
    }
    return std::nullopt;
}

QString Chip::rawValue(ChipCode code)
{
    return QString::fromUtf16(rawValues[int(code)]);
}

QString Chip::buttonName(ChipCode code)
{
    switch (code) {
    case ChipCode::new_:
        return QStringLiteral("New");
    case ChipCode::pop:
        return QStringLiteral("Pop this card out");
    case ChipCode::stack:
        return QStringLiteral("Return to stack");
    case ChipCode::hide:
        return QStringLiteral("Hide all");
    case ChipCode::spread:
        return QStringLiteral("Spread");
    case ChipCode::more:
        return QStringLiteral("Settings and quit");
    }
    return {};
}

ChipSpans::ChipSpans(QStringView text, std::optional<TextRange> paragraphsOf)
{
    const TextRange stretch = paragraphsOf ? paragraphRange(text, *paragraphsOf) : TextRange {0, text.size()};
    qsizetype i = stretch.location;
    while (i < stretch.end()) {
        if (text[i] != u'{') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // Reads at most six letters, since j - i is 1 at the first. For "{spread}" at 0, j stops
        // at 7 on the brace and the span is {0, 8}.
        while (j < text.size() && isLowerAscii(text[j]) && j - i <= longestWord)
            ++j;
        if (j < text.size() && text[j] == u'}') {
            if (auto code = Chip::fromRawValue(text.sliced(i + 1, j - i - 1))) {
                m_spans.append({*code, {i, j - i + 1}});
                i = j + 1;
                continue;
            }
        }
        // After a failed match only the brace is passed over, so "{{new}" still yields the chip at
        // 1.
        ++i;
    }
}

QList<TextRange> ChipSpans::outside(TextRange range) const
{
    QList<TextRange> parts;
    qsizetype a = range.location;
    const qsizetype b = range.end();
    for (const ChipSpan& chip : m_spans) {
        if (chip.range.end() <= a || chip.range.location >= b)
            continue;
        // With a chip at {3, 5}, the range {0, 10} gives {0, 3} and, after the loop, {8, 2}. A
        // chip that straddles the start adds no part and just moves a to its end.
        if (a < chip.range.location)
            parts.append({a, chip.range.location - a});
        a = chip.range.end();
    }
    if (a < b)
        parts.append({a, b - a});
    return parts;
}

TextRange ChipSpans::snapped(TextRange range, TextRange from, bool byPointer) const
{
    auto chipAround = [this](qsizetype position) -> const ChipSpan* {
        for (const ChipSpan& chip : m_spans) {
            // Strictly inside: a position on either edge of a chip is already a valid caret
            // position.
            if (chip.range.location < position && position < chip.range.end())
                return &chip;
        }
        return nullptr;
    };
    const ChipSpan* startChip = chipAround(range.location);
    const ChipSpan* endChip = chipAround(range.end());
    if (!startChip && !endChip)
        return range;

    if (range.length == 0) {
        // A caret has to cross the chip whole. With a chip at {3, 5}, the left key from 8 lands on
        // 7 and goes to 3; a pointer landing on 7 goes to 8.
        const bool leftByKeyboard = range.location < from.location && !byPointer;
        const qsizetype at = leftByKeyboard ? startChip->range.location : startChip->range.end();
        return {at, 0};
    }

    const bool startKept = range.location == from.location;
    const bool endKept = range.end() == from.end();
    const bool oneSideFixed = startKept != endKept;
    qsizetype start = range.location;
    qsizetype end = range.end();
    if (startChip) {
        // When one end stays fixed and the other moves inwards, the chip drops out of the
        // selection; otherwise it is taken in whole. With a chip at {3, 5}, {3, 10} shrunk to {4,
        // 9} becomes {8, 5}.
        const bool shrinkingFromLeft = oneSideFixed && from.location < range.location;
        start = shrinkingFromLeft ? startChip->range.end() : startChip->range.location;
    }
    if (endChip) {
        const bool shrinkingFromRight = oneSideFixed && range.end() < from.end();
        end = shrinkingFromRight ? endChip->range.location : endChip->range.end();
    }
    const qsizetype lower = std::min(start, end);
    return {lower, std::max<qsizetype>(0, end - lower)};
}

} // namespace pinwick

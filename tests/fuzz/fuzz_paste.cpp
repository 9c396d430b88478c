// The paste path: a card's note, whatever the clipboard offers and a
// selection, through reading and splicing; and a copy pasted back.
#include "editor/Clipboard.h"
#include "FuzzChecks.h"
#include "model/NoteReader.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace pinwick;

namespace {

// Invalid UTF-8 becomes replacement characters, and passing the size keeps NUL bytes in the text.
// The limit counts input bytes, not characters.
QString consumeText(FuzzedDataProvider& input, size_t limit)
{
    const std::string bytes = input.ConsumeRandomLengthString(limit);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

qsizetype lineLength(const Note& note, qsizetype line)
{
    return line == 0 ? note.header.size() : note.body[line - 1].text().size();
}

Clipboard::Span consumeSpan(FuzzedDataProvider& input, const Note& note)
{
    const qsizetype last = note.body.size();
    Clipboard::Span span;
    span.startLine = input.ConsumeIntegralInRange<qsizetype>(0, last);
    span.endLine = input.ConsumeIntegralInRange<qsizetype>(span.startLine, last);
    span.startOffset = input.ConsumeIntegralInRange<qsizetype>(0, lineLength(note, span.startLine));
    span.endOffset = input.ConsumeIntegralInRange<qsizetype>(0, lineLength(note, span.endLine));
    // The ranges above already put the end line at or after the start line, so the offsets can be
    // out of order only within a single line.
    if (span.startLine == span.endLine && span.endOffset < span.startOffset)
        std::swap(span.startOffset, span.endOffset);
    return span;
}

void checkPasted(const Clipboard::Pasted& pasted)
{
    for (const Line& line : pasted.note.body)
        fuzz::checkLine(line);
    fuzz::check(Note::tidied(pasted.note.body) == pasted.note.body, "pasted levels are not tidy");
    // This must come before the offset check: it aborts on a bad line, which lineLength would
    // otherwise use as an index.
    fuzz::check(
        pasted.caretLine >= 0 && pasted.caretLine <= pasted.note.body.size(), "caret line outside the note");
    fuzz::check(pasted.caretOffset >= 0 && pasted.caretOffset <= lineLength(pasted.note, pasted.caretLine),
        "caret offset outside its line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // The order of these reads is the input format. Moving one changes what saved inputs mean.
    const Note note = Note::fromMarkdown(consumeText(input, 512));
    Clipboard::Offer offer;
    // An absent field and an empty one are different offers, so a separate bit decides whether
    // each is set.
    if (input.ConsumeBool())
        offer.cardLines = consumeText(input, 512);
    if (input.ConsumeBool())
        offer.string = consumeText(input, 512);
    const Clipboard::Span span = consumeSpan(input, note);
    const Style typing {std::uint8_t(input.ConsumeIntegralInRange(0, 3))};
    if (input.ConsumeBool())
        offer.html = consumeText(input, 4096);

    if (const auto lines = Clipboard::lines(offer)) {
        fuzz::check(!lines->isEmpty(), "an empty list of lines to paste");
        checkPasted(Clipboard::paste(*lines, note, span, typing));
    }

    // A copy of several lines pastes back as those very lines.
    const auto copy = Clipboard::copy(note, span);
    if (copy && copy->html && !copy->text.isEmpty()) {
        const auto back = Clipboard::lines({copy->html, copy->text, copy->text});
        fuzz::check(back.has_value(), "a copy pastes nothing");
        // Lines read from the HTML alone are not compared with the originals; only the paste they
        // lead to is checked.
        if (const auto fromHTML = Clipboard::lines({copy->html, std::nullopt, std::nullopt}))
            checkPasted(Clipboard::paste(*fromHTML, note, span, typing));
        QList<Line> expected;
        // The whole title is expected, as a plain text line, even if the selection starts in its
        // middle: this kind of copy takes whole lines.
        if (span.startLine == 0)
            expected.append(Line({LineKind::text(), {0}}, {{note.header, Style::plain}}));
        const qsizetype endLine = span.endOffset == 0 ? span.endLine - 1 : span.endLine;
        QList<Line> copied;
        for (qsizetype i = std::max<qsizetype>(span.startLine, 1); i <= endLine; ++i)
            copied.append(note.body[i - 1]);
        expected.append(Clipboard::fromTop(copied));
        // Ending at a line's start, the copy takes the break before it.
        if (span.endOffset == 0)
            expected.append(Line({LineKind::text(), {0}}, {}));
        // Our own type is Markdown: two spaces or more at a line's end are a
        // hard break's marks there, as a card file reads them (code keeps them).
        const auto readsAs = [](const QList<Line>& pasted, const QList<Line>& copied) {
            // Equal sizes are needed before the loop, which uses one index for both lists.
            if (pasted.size() != copied.size())
                return false;
            for (qsizetype k = 0; k < pasted.size(); ++k) {
                if (pasted[k] != copied[k] && pasted[k] != CardMarkdown::withoutBreakSpaces(copied[k]))
                    return false;
            }
            return true;
        };
        fuzz::check(readsAs(*back, expected), "a copy pastes back differently");
        // The copy goes back over the very selection it came from.
        checkPasted(Clipboard::paste(*back, note, span, typing));
    }
    return 0;
}

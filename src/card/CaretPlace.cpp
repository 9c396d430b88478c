#include "card/CaretPlace.h"

#include <QStringList>

#include <algorithm>

namespace pinwick {

namespace {

// The paragraphs as the editor holds them: the title, then each line's text.
QStringList paragraphs(const Note& note)
{
    QStringList texts {note.header};
    for (const Line& line : note.body)
        texts.append(line.text());
    return texts;
}

// The code point that starts at `at`, and the one that ends there: a pair of surrogates is one.
char32_t codePointAt(const QString& text, qsizetype at)
{
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[at + 1]);
    return c.unicode();
}

char32_t codePointBefore(const QString& text, qsizetype at)
{
    const QChar c = text[at - 1];
    if (c.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], c);
    return c.unicode();
}

qsizetype unitsOf(char32_t c)
{
    return QChar::requiresSurrogates(c) ? 2 : 1;
}

// Letters, digits, marks and the underscore, as the editor's word keys see them; an emoji or another
// symbol is no part of a word.
bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'_';
}

bool wordEndsAt(const QString& text, qsizetype at)
{
    return at > 0 && isWordCharacter(codePointBefore(text, at));
}

bool wordStartsAt(const QString& text, qsizetype at)
{
    return at < text.size() && isWordCharacter(codePointAt(text, at));
}

// Whether the place lies between two characters of one word.
bool insideWord(const QString& text, qsizetype at)
{
    return wordEndsAt(text, at) && wordStartsAt(text, at);
}

// Spaces and tabs; a line break ends the paragraph, never a word.
bool isSpaceBefore(const QString& text, qsizetype at)
{
    return at > 0 && text[at - 1] != u'\n' && text[at - 1].isSpace();
}

} // namespace

EditorText::Place caretAfterReplacing(const Note& before, const Note& after, EditorText::Place caret)
{
    const QStringList old = paragraphs(before);
    const QStringList now = paragraphs(after);
    const QString from = old.join(u'\n');
    const QString to = now.join(u'\n');
    qsizetype at = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(caret.paragraph, old.size()); ++i)
        at += old[i].size() + 1;
    if (caret.paragraph < old.size())
        at += std::clamp<qsizetype>(caret.offset, 0, old[caret.paragraph].size());
    at = std::min(at, from.size());

    // The text both share at the start and at the end, never splitting a character in two.
    const qsizetype shorter = std::min(from.size(), to.size());
    qsizetype head = 0;
    while (head < shorter && from[head] == to[head])
        ++head;
    if (head > 0 && head < shorter && from[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head && from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
        ++tail;
    if (tail > 0 && to[to.size() - tail].isLowSurrogate())
        --tail;

    qsizetype mapped;
    if (at <= head) {
        mapped = at;
    } else if (at >= from.size() - tail) {
        mapped = at + (to.size() - from.size());
    } else {
        // The words around the caret were replaced: it goes to the end of the text that came in. The
        // other desk saved there between two words, and its next word comes after the space; a caret
        // that ended a word here ends the last word there, so the user's next word never touches it.
        mapped = to.size() - tail;
        if (wordEndsAt(from, at)) {
            while (mapped > head && isSpaceBefore(to, mapped))
                --mapped;
        }
    }
    // Letters that came in right after the caret (the other desk went on typing the word the caret
    // ends): the caret goes after the word, not into it.
    if (insideWord(to, mapped) && !insideWord(from, at)) {
        while (wordStartsAt(to, mapped))
            mapped += unitsOf(codePointAt(to, mapped));
    }

    EditorText::Place place;
    for (const QString& text : now) {
        if (mapped <= text.size()) {
            place.offset = mapped;
            return place;
        }
        mapped -= text.size() + 1;
        ++place.paragraph;
    }
    return {now.size() - 1, now.last().size()};
}

} // namespace pinwick

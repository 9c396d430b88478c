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

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || c == u'_';
}

// Whether the place lies between two characters of one word.
bool insideWord(const QString& text, qsizetype at)
{
    return at > 0 && at < text.size() && isWordCharacter(text[at - 1]) && isWordCharacter(text[at]);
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
    if (at <= head)
        mapped = at;
    else if (at >= from.size() - tail)
        mapped = at + (to.size() - from.size());
    else
        mapped = to.size() - tail;
    // Letters that came in right after the caret (the other desk went on typing the word the caret
    // ends): the caret goes after the word, not into it.
    if (insideWord(to, mapped) && !insideWord(from, at)) {
        while (mapped < to.size() && isWordCharacter(to[mapped]))
            ++mapped;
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

#include "store/HeldText.h"

#include <QStringList>

#include <algorithm>

namespace pinwick {

namespace {

// Whether `line` is `part` with text put in at one place.
bool grownAtOnePlace(QStringView line, QStringView part)
{
    if (part.size() > line.size())
        return false;
    qsizetype head = 0;
    while (head < part.size() && line[head] == part[head])
        ++head;
    qsizetype tail = 0;
    while (tail < part.size() - head && line[line.size() - 1 - tail] == part[part.size() - 1 - tail])
        ++tail;
    return head + tail == part.size();
}

// The same, where what was put in is words of their own: "b1" never grew into "b10".
bool grownByWords(QStringView line, QStringView part)
{
    if (!grownAtOnePlace(line, part))
        return false;
    if (line.size() == part.size())
        return true;
    qsizetype head = 0;
    while (head < part.size() && line[head] == part[head])
        ++head;
    const qsizetype put = line.size() - part.size();
    const auto apart = [](QChar c) { return !c.isLetterOrNumber(); };
    const bool startsApart = head == 0 || apart(part[head - 1]) || apart(line[head]);
    const bool endsApart = head == part.size() || apart(part[head]) || apart(line[head + put - 1]);
    return startsApart && endsApart;
}

} // namespace

std::optional<Note> joinedText(const Note& earlier, const Note& later, const Note& kept)
{
    const QStringList before = earlier.markdown().split(u'\n');
    const QStringList after = later.markdown().split(u'\n');
    const QStringList keeping = kept.markdown().split(u'\n');
    QStringList joined;
    qsizetype at = 0;
    for (const QString& line : before) {
        qsizetype found = at;
        // A blank line only stands for a blank line: it would take the place of a line with words.
        while (found < after.size()
            && !(line.isEmpty() ? after[found].isEmpty() : grownByWords(after[found], line)))
            ++found;
        if (found < after.size()) {
            while (at <= found)
                joined << after[at++];
            continue;
        }
        // Lacking in the later text: it goes back before the later line that comes next, unless the
        // kept text has it.
        const bool elsewhere = std::any_of(
            keeping.cbegin(), keeping.cend(), [&](const QString& k) { return grownByWords(k, line); });
        if (!line.isEmpty() && !elsewhere)
            joined << line;
    }
    while (at < after.size())
        joined << after[at++];
    Note note = Note::fromMarkdown(joined.join(u'\n'));
    if (!holdsText(note, later))
        return std::nullopt;
    return note;
}

bool holdsText(const Note& ours, const Note& theirs)
{
    const QStringList big = ours.markdown().split(u'\n');
    const QStringList small = theirs.markdown().split(u'\n');
    qsizetype at = 0;
    for (const QString& line : small) {
        // The earliest line that holds it leaves the most room for the lines after it.
        while (at < big.size() && !grownAtOnePlace(big[at], line))
            ++at;
        if (at == big.size())
            return false;
        ++at;
    }
    return true;
}

} // namespace pinwick

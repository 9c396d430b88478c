#include "store/HeldText.h"

#include <QStringList>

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

} // namespace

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

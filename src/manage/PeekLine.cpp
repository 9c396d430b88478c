/*
 * Turns a note's body into preview lines in two passes, because a numbered line's number depends
 * on the list around it: the shapes of the whole body go to listNumbers first, then each line gets
 * its marker, level and runs.
 */
#include "manage/PeekLine.h"

#include "model/ListRules.h"

namespace pinwick {

QList<PeekLine> PeekLine::lines(const Note& note)
{
    QList<LineShape> shapes;
    shapes.reserve(note.body.size());
    for (const Line& line : note.body)
        shapes.append(line.shape());
    const QList<std::optional<int>> numbers = listNumbers(shapes);

    QList<PeekLine> result;
    result.reserve(note.body.size());
    for (qsizetype i = 0; i < note.body.size(); ++i) {
        const Line& line = note.body[i];
        const LineKind kind = line.shape().kind;
        Marker marker = Marker::none();
        switch (kind.which()) {
        case LineKind::Case::text:
            marker = Marker::none();
            break;
        case LineKind::Case::bullet:
            marker = Marker::bullet();
            break;
        case LineKind::Case::numbered:
            // The result is matched by index; a line that was given no number shows 1.
            marker = Marker::number(numbers.value(i).value_or(1));
            break;
        case LineKind::Case::todo:
            marker = Marker::box(kind.done());
            break;
        }
        result.append(PeekLine {marker, line.shape().level.rawValue, line.runs()});
    }
    return result;
}

} // namespace pinwick

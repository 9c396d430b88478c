/*
 * Builds the page label and the spoken announcement from the lesson's own texts, counting pages
 * from 1 where the index counts from 0.
 */
#include "onboarding/LessonsCopy.h"

namespace pinwick::LessonsCopy {

QString page(Lesson lesson)
{
    return QStringLiteral("Page %1 of %2").arg(Lessons::index(lesson) + 1).arg(Lessons::all.size());
}

QString announcement(Lesson lesson)
{
    return page(lesson) + QStringLiteral(": ") + Lessons::title(lesson) + QStringLiteral(". ")
        + Lessons::text(lesson);
}

} // namespace pinwick::LessonsCopy

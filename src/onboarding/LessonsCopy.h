#pragma once

#include "onboarding/Lesson.h"

#include <QString>

namespace pinwick::LessonsCopy {

// "Page 1 of 6".
QString page(Lesson lesson);
// The page, its title and its text, said when the page changes.
QString announcement(Lesson lesson);

} // namespace pinwick::LessonsCopy

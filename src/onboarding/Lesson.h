#pragma once

#include "onboarding/LessonPicture.h"

#include <QString>

#include <array>
#include <optional>

namespace pinwick {

// The six lessons, in page order.
enum class Lesson { spread, brainstorm, gather, addToSet, archive, document };

namespace Lessons {

inline constexpr std::array<Lesson, 6> all {
    Lesson::spread, Lesson::brainstorm, Lesson::gather, Lesson::addToSet, Lesson::archive, Lesson::document};

QString rawValue(Lesson lesson);
// None for an unknown raw value.
std::optional<Lesson> fromRawValue(const QString& raw);

int index(Lesson lesson); // from 0
std::optional<Lesson> next(Lesson lesson);
std::optional<Lesson> previous(Lesson lesson);

QString title(Lesson lesson);
QString text(Lesson lesson);
LessonPicture picture(Lesson lesson);
// What the picture shows, for screen readers.
QString pictureDescription(Lesson lesson);

} // namespace Lessons

} // namespace pinwick

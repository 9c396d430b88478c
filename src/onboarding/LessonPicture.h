#pragma once

#include <QList>
#include <QString>

#include <chrono>

namespace pinwick {

// One image of an animation and how long it stays before the next.
struct LessonFrame {
    QString name;
    std::chrono::milliseconds hold {0};
    friend bool operator==(const LessonFrame&, const LessonFrame&) = default;
};

// A lesson's picture: one still image, or frames shown one after the other before a final image that
// stays.
struct LessonPicture {
    enum class Kind { still, frames };

    Kind kind = Kind::still;
    QList<LessonFrame> frames; // only for frames
    QString name; // the still image, or the final image after the frames

    static LessonPicture still(const QString& name) { return {Kind::still, {}, name}; }
    static LessonPicture animated(const QList<LessonFrame>& frames, const QString& then)
    {
        return {Kind::frames, frames, then};
    }

    friend bool operator==(const LessonPicture&, const LessonPicture&) = default;
};

} // namespace pinwick

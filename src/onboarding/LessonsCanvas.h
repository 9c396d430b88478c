#pragma once

#include <QWidget>

namespace pinwick {

// The plain light background behind the lessons.
class LessonsCanvas : public QWidget {
    Q_OBJECT
public:
    explicit LessonsCanvas(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pinwick

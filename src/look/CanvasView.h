#pragma once

#include <QWidget>

namespace pinwick {

// The plain light background of the Manage Cards window, the order sheet and
// the lessons window.
class CanvasView : public QWidget {
    Q_OBJECT
public:
    explicit CanvasView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pinwick

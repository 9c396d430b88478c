// The least a Qt Widgets program does to show the desk's twenty windows: as many frameless, translucent
// windows of a card's size with a card's window hints and shape, each painting a plain card. What is left
// between it and the real desk is Pinwick's own; what it costs beside the empty window is the window
// manager's and the backing stores'.
#include "card/CardShape.h"
#include "platform/x11/WindowHints.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <array>

namespace {

class Plain : public QWidget {
public:
    Plain()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        pinwick::x11::WindowHints::attach(
            this, [](const QSize& size) { return pinwick::CardShape::windowShape(size); });
        resize(302, 245); // a card's window at the standard grid, margins included
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 240, 168));
        painter.drawPath(pinwick::CardShape::outline(rect()));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::array<Plain, 20> windows;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        windows[i].move(int(i % 5) * 302, int(i / 5) * 245);
        windows[i].show();
    }
    return QApplication::exec();
}

#pragma once

#include <QAbstractButton>

#include <functional>

namespace pinwick {

// The number of stacked cards on the ribbon; a click opens the arranger.
// Disabled while the stack is empty, when a press falls through to the ribbon
// behind it (where it drags the window). Reached by Tab, it shows a ring;
// the arrow keys go on to the stack window, which flips with them.
class CountBadge : public QAbstractButton {
    Q_OBJECT
public:
    explicit CountBadge(QWidget* parent = nullptr);

    std::function<void()> handler = [] {};

    void show(int count);
    int count() const { return m_count; }
    // The title's width plus 4, by 14.
    QSize sizeHint() const override;
    static QFont badgeFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_count = 0;
    // The focus came by Tab: only then is the ring drawn.
    bool m_tabbedTo = false;
};

} // namespace pinwick

#pragma once

#include <QAbstractButton>

#include <functional>

namespace pinwick {

// The small arrow at the right of a card row that opens and closes its preview.
// Ink under the pointer, faint while the row is neither open nor hovered.
class DisclosureArrow : public QAbstractButton {
    Q_OBJECT
public:
    explicit DisclosureArrow(QWidget* parent = nullptr);

    std::function<void()> onPress = [] {};

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    bool rowHovered() const { return m_rowHovered; }
    void setRowHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

    // The colour the arrow is drawn in now.
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_open = false;
    bool m_rowHovered = false;
    bool m_hovered = false;
};

} // namespace pinwick

#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QMouseEvent;
class QWidget;

namespace pinwick {

// A small pop-up window (Qt::Popup) beside a control: anchored to a rectangle
// and one of its edges, kept inside the available area of the anchor's screen,
// closed by a press outside it. A press outside it acts on whatever lies under
// the pointer as it would with no popover open: that window becomes active and
// gets the press, and the release after it. A press on the control that opened
// it only closes it and does not open it again (closingPress).
class Popover final : public QObject {
    Q_OBJECT
public:
    // The side of the anchor the popover opens on.
    enum class Edge { left, top, right, bottom };

    // `control`: the widget that opens the popover (it owns the popover).
    explicit Popover(QWidget* control);
    ~Popover() override;

    // Shows `content` (taken over; a previous content goes) next to `anchor`, in
    // global Qt coordinates, on the preferred edge; the content gets the focus so
    // the keyboard works at once.
    void show(QWidget* content, const QRect& anchor, Edge preferred);
    void close();
    bool isOpen() const;
    QWidget* content() const;
    // The pop-up window itself (tests look at its geometry); null before the first show.
    QWidget* window() const;

    // Called after the popover closed, however it closed.
    std::function<void()> onClose;

    // Another control, or only a part of one (in its coordinates), that opens the
    // popover; a press there only closes it.
    void setControl(QWidget* control, const std::optional<QRect>& area = std::nullopt);

    // Asked by the control on every left press: true when this press closes the
    // popover (it was open, and is closed now) or already closed it on its way
    // here. Forgets the remembered closing press either way.
    bool closingPress(const QMouseEvent* press);

    // Where a popover of that size goes: on the preferred edge when it fits there,
    // else on the opposite edge when that fits, else the preferred; then moved
    // inside the available area.
    static QRect place(const QSize& size, const QRect& anchor, Edge preferred, const QRect& available);

private:
    class Window;
    friend class Window;
    // Whether the press that closes the popover goes on to what lies under it.
    bool pressedOutside(const QMouseEvent* press);
    void closed();

    QPointer<QWidget> m_control;
    std::optional<QRect> m_controlArea;
    QPointer<Window> m_window;
    std::optional<quint64> m_closingPress;
};

} // namespace pinwick

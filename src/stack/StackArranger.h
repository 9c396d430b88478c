#pragma once

#include "model/Desk.h"
#include "stack/Arrangement.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;
class QWidget;

namespace pinwick {

class ArrangerTable;
class Popover;

// The stack's arranger: a popover beside the stack listing the stacked cards.
// A row dragged by its grip, or the selected row moved with Alt+Up and
// Alt+Down, is sent as an arrange command; a click, Return, Space or Enter
// shows that card. It never changes the desk itself: every render hands it the
// new arrangement, and while it is open the list is patched, never reloaded.
class StackArranger : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(const Command&)>;
    using Speak = std::function<void(const QString&)>;

    // `control` is the count badge: a press on it while the list is open only
    // closes the list. Without `spoken` announcements go to the platform's announcer.
    StackArranger(QWidget* control, Send send, Speak spoken, std::function<void()> changed);
    ~StackArranger() override;

    // Opens the list beside `beside` (the ribbon; it opens to the left of
    // it), or closes it when it is open. Rectangles are in `of`'s coordinates.
    // `press` is the badge press that asked, if any.
    void toggle(const QRect& beside, const QRect& badge, QWidget* of, const QMouseEvent* press = nullptr);
    void apply(const Arrangement& arrangement);

    bool isShown() const;
    void close();
    // The badge moved: where it is now, in the anchor view.
    void setAnchorRect(const QRect& badge) { m_anchorRect = badge; }
    QRect anchorRect() const { return m_anchorRect; }

    const Arrangement& arrangement() const { return m_arrangement; }
    std::optional<CardID> selectedID() const { return m_selectedID; }
    ArrangerTable* table() const { return m_table; }
    Popover* popover() const { return m_popover.get(); }
    // The list's size for a number of rows: 260 wide, at most 10 rows high.
    static QSize contentSize(qsizetype rows);

private:
    class Model;
    class Delegate;

    void handle(int key);
    void move(const CardID& id, qsizetype to);
    void announce(const QString& text);
    void select(const std::optional<CardID>& id);
    void rowClicked(int row);
    void selectionChanged();
    std::optional<qsizetype> indexOf(const std::optional<CardID>& id) const;
    void resizeContent();
    void closed();

    Send m_send;
    Speak m_spoken;
    std::function<void()> m_changed;
    std::unique_ptr<Popover> m_popover;
    QPointer<QWidget> m_content;
    ArrangerTable* m_table = nullptr;
    Model* m_model = nullptr;
    Arrangement m_arrangement;
    std::optional<CardID> m_selectedID;
    std::optional<CardID> m_dragging;
    bool m_patching = false;
    QPointer<QWidget> m_anchorView;
    QRect m_anchorRect;
};

} // namespace pinwick

#pragma once

#include "model/CardID.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;

namespace pinwick {

// The card the user last typed in or clicked into (the key card), and the one place that gives the
// keyboard back to it: when a window of ours that had the keyboard closes or hides (a notice,
// a question, Settings, Manage Cards), when the desk shows its cards again in renewed windows, and
// when Pinwick comes forward. Left to itself the window manager hands the keyboard to a window of
// its own choice, and the next keys go nowhere or to the front of another card's title.
//
// Keys typed straight after the shortcut that shows the cards are held by the shortcut's grab until the key
// card's window has the keyboard (x11::KeyHold); before any card was typed in, they go to the stack's page.
//
// It also keeps the keys typed while the stack's + makes a card: from the press on they belong to the
// new card, but they reach the card typed in before or the stack window until the new card's window
// has the keyboard. Those keys wait and go to the new card in the order they came.
class KeyCard final : public QObject {
public:
    struct Desk {
        // Whether a top-level widget is one of the desk's card or stack windows.
        std::function<bool(const QWidget*)> isDeskWindow;
        // The window that holds the keyboard when no card does: the stack window.
        std::function<QWidget*()> stackWindow;
        // Whether a press on that widget asks for a new card (the stack's + button).
        std::function<bool(const QWidget*)> asksForCard;
        // The card a desk window shows: a card window's own, the one on the stack's page.
        std::function<std::optional<CardID>(const QWidget*)> cardIn;
        // The desk window that shows this card now; none while it is off the desk.
        std::function<QWidget*(const CardID&)> windowFor;
    };

    explicit KeyCard(Desk desk);
    ~KeyCard() override;

    // The key card's editor; none before the user typed in or clicked a card, or while it is off the
    // desk (a card moved away and brought back shows in a new window, whose editor it is again).
    QWidget* editor() const;
    // The window to give the keyboard when Pinwick comes forward by itself, given the window of ours
    // that last had it: that one while it is not a desk window and still shows; else the key card's
    // while it shows; else, unless another window of ours that takes keys shows (left to the usual
    // choice: none), the stack window, which holds keys without putting them in a card.
    QWidget* window(QWidget* lastFocused) const;
    // The keyboard to the key card, its caret where it was; false when it does not show.
    // insist: ask even when its window has the keyboard now (see x11::Activation::insist).
    bool giveBack(bool insist = false);
    // Whether a window of ours other than the desk's holds the keyboard (Settings, Manage Cards): it
    // keeps it when the desk shows its cards again.
    bool keyboardElsewhere() const;
    // The card's text moved to the card in this window (a file of its own): the keys on their way to
    // the old card's window go on into the new one, as for a card made by +.
    void movedTo(QWidget* window);
    // The keyboard to the key card, or to the stack window without one.
    void giveBackOrToStack();
    // Without a key card, when Pinwick would come forward with the stack window: the keyboard to the
    // text of the stack's page, which becomes the key card; false otherwise.
    bool giveToStackPage();
    // The desk gave the keyboard to this window's editor (a new card, a popped one): it becomes the
    // key card, before its window is active.
    void handedTo(QWidget* window);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void note(QWidget* editor);
    // A window of ours other than the desk's lost the keyboard: when it went away with it, the
    // keyboard comes back.
    void windowLeft(QWidget* window);
    void give(QWidget* window, bool insist = false);
    bool isEditor(const QWidget* widget) const;
    // Whether the key card is the stack's page and the user has not left it: typed or clicked in, and
    // neither Escape nor a turn of the page since. It then keeps the keyboard inside the stack window
    // (a press on the ribbon, a menu or popover closing, the desk showing again).
    bool pageKept();
    void keepPage();
    // A top-level window of ours other than the desk's, that may hold the keyboard (no menu).
    bool takesKeys(const QWidget* window) const;
    // Keys reaching the desk's windows while a new card is on its way.
    bool holdsKey(QObject* watched, QEvent* event);
    void stopHolding();

    Desk m_desk;
    // Its editor and the card it showed then: a card that leaves the desk and comes back (Undo in
    // Manage Cards) is still the one being typed in.
    QPointer<QWidget> m_editor;
    std::optional<CardID> m_card;
    // Its selection (anchor, caret) when it last lost the focus.
    std::optional<std::pair<int, int>> m_caret;
    // The card on the stack's page when the user typed or clicked into it.
    std::optional<CardID> m_pageCard;

    // From a press on + until the new card's window has the keyboard.
    bool m_expecting = false;
    QPointer<QWidget> m_before;
    QPointer<QWidget> m_arrived;
    std::vector<std::unique_ptr<QKeyEvent>> m_held;
    QTimer m_expiry;
    // The card's editor in the window it moved out of: keys still on their way to it go on into the
    // key card, even once the new window has the keyboard.
    QPointer<QWidget> m_movedFrom;

    // A window of ours other than the desk's that the user pressed in (a notice's button): when it
    // goes, the keyboard comes back even if it never came to that window.
    QPointer<QWidget> m_pressedIn;
};

} // namespace pinwick

#pragma once

class QInputMethodEvent;
class QKeyEvent;

namespace pinwick {

class CardTextView;

// The keys of card text: the list rules on Tab, Return, Backspace and a typed
// list prefix, our own undo and styles, and typing through the edit path.
class CardTextKeys {
public:
    explicit CardTextKeys(CardTextView& view);

    // A shortcut override for a key we handle ourselves; accepts it.
    bool overrides(QKeyEvent* key);
    void press(QKeyEvent* event);
    void inputMethod(QInputMethodEvent* event);

private:
    bool startList();
    void returnKey();
    void backspaceKey(QKeyEvent* event);
    void deleteKey(QKeyEvent* event);
    bool wordKey(QKeyEvent* event);
    void leaveJoin(bool forward);
    void stepThroughJoin(QKeyEvent* event);

    CardTextView& m_view;
};

} // namespace pinwick

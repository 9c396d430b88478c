#pragma once

#include <QWidget>

#include <functional>

namespace pinwick {

class SettingsButton;
class SettingsText;

// The question before ticked cards go to the Trash: an overlay that dims the
// window's canvas and swallows every click, with a box hanging from its top
// edge. Return deletes, Escape cancels; the keyboard stays with the question
// and its buttons take no focus. Its owner hides it.
class DeleteQuestion : public QWidget {
    Q_OBJECT
public:
    explicit DeleteQuestion(QWidget* parent = nullptr);

    // true for Delete, false for Cancel.
    std::function<void(bool)> onAnswer = [](bool) {};

    // Shows the question for that many cards, taking the keyboard.
    void ask(qsizetype count);

    QWidget* box() const { return m_box; }
    SettingsText* titleLabel() const { return m_title; }
    SettingsText* body() const { return m_body; }
    SettingsButton* cancelButton() const { return m_cancel; }
    SettingsButton* deleteButton() const { return m_delete; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* m_box;
    SettingsText* m_title;
    SettingsText* m_body;
    SettingsButton* m_cancel;
    SettingsButton* m_delete;
};

} // namespace pinwick

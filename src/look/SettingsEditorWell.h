#pragma once

#include <QPlainTextEdit>

#include <functional>

class QPainter;

namespace pinwick {

// The border of wells and fields: an error in red, the focus and increased contrast in ink,
// else grey; 2 points wide for an error or the focus.
void drawWellEdge(QPainter& painter, const QRect& rect, bool error, bool focused);

// The multi-line plain-text editor of the settings look in its bordered well. Every change
// (typing, an input method's commit, a paste, a drop) is first put to shouldChange.
class SettingsEditorWell : public QPlainTextEdit {
    Q_OBJECT
public:
    // Asked with the range the change replaces (positions in text()) and the new text.
    using ShouldChange = std::function<bool(int start, int end, const QString& replacement)>;

    explicit SettingsEditorWell(QWidget* parent = nullptr);

    bool showsError() const { return showsError_; }
    void setShowsError(bool error);

    void setShouldChange(ShouldChange shouldChange) { shouldChange_ = std::move(shouldChange); }

    // The text with line breaks as "\n" (no-break spaces kept, unlike toPlainText).
    QString text() const;
    // Replaces the whole text as one undoable change, if shouldChange allows it.
    bool replaceAll(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool allows(int start, int end, const QString& replacement) const;
    bool allowsAtSelection(const QString& replacement) const;

    ShouldChange shouldChange_;
    bool showsError_ = false;
};

} // namespace pinwick

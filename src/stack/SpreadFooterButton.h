#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QSizeF>

namespace pinwick {

// The spread picker's footer buttons: the filled launch button, titled with
// the number of cards, and the Clear text button.
class SpreadFooterButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { launch, clear };

    SpreadFooterButton(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The launch button is ready when pressing it would act.
    bool isReady() const { return m_ready; }
    void setReady(bool ready);

    static QFont font();
    // The face's height: the font's line plus 6.
    static double height();
    // The face: the title's width plus 24 (launch) or 0 (clear), by the height.
    QSizeF faceSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Kind m_kind;
    bool m_ready = false;
};

} // namespace pinwick

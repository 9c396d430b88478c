#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

namespace pinwick {

// The borderless button of cards, the stack's ribbon, hint panels and the
// welcome window: a symbol, an image or a short text, a tooltip that is also
// its accessible name, and a closure run on press. It acts on the first click
// into an inactive window and never takes the keyboard focus, so the card's
// text keeps it.
class ActionButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha)

public:
    using Handler = std::function<void()>;

    // A button with nothing to show yet and a handler that does nothing.
    explicit ActionButton(QWidget* parent = nullptr);

    // One of our drawn symbols (platform/Symbols), by name.
    static ActionButton* withSymbol(
        const QString& symbol, const QString& help, Handler handler = {}, QWidget* parent = nullptr);
    // A given image; a template image takes the content tint. A null image
    // leaves the button empty until one is set.
    static ActionButton* withImage(
        const QImage& image, const QString& help, Handler handler = {}, QWidget* parent = nullptr);
    // A short text in an 11-pixel font.
    static ActionButton* withTitle(
        const QString& title, const QString& help, Handler handler = {}, QWidget* parent = nullptr);

    // The set-up every action button shares.
    void setUp(const QString& help, Handler handler);

    Handler handler = [] {};
    void fire();

    void setSymbol(const QString& symbol, const QString& description);
    QString symbol() const { return m_symbol; }
    void setImage(const QImage& image, const QString& description);
    QImage image() const { return m_image; }

    void setContentTint(const QColor& tint);
    QColor contentTint() const { return m_tint; }

    // The drawn opacity; hover rows fade it.
    qreal alpha() const { return m_alpha; }
    void setAlpha(qreal alpha);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QImage m_image;
    QColor m_tint;
    qreal m_alpha = 1;
};

} // namespace pinwick

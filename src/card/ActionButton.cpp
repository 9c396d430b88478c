/*
 * Runs a replaceable closure on each click and paints one kind of content, centred in the button.
 * The static makers create the button, give it its content and then call setUp, which installs the
 * handler, the tooltip and the resting tint. Sizing and painting test the content in the same
 * order, symbol, then image, then text, so the size hint matches what is drawn.
 */
#include "card/ActionButton.h"

#include "ink/GlyphArt.h"
#include "ink/Palette.h"
#include "platform/Symbols.h"

#include <QPainter>

namespace pinwick {

namespace {

// Symbols sit in a square of this side, drawn a little smaller.
constexpr int symbolSide = 18;
constexpr qreal symbolDrawn = 15;

} // namespace

ActionButton::ActionButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(Palette::inkSoft())
{
    // The connection goes to fire, which looks the handler up at each click, so assigning a new
    // handler needs no reconnecting.
    connect(this, &QAbstractButton::clicked, this, &ActionButton::fire);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

ActionButton* ActionButton::withSymbol(
    const QString& symbol, const QString& help, Handler handler, QWidget* parent)
{
    auto* button = new ActionButton(parent);
    button->setSymbol(symbol, help);
    button->setUp(help, std::move(handler));
    return button;
}

ActionButton* ActionButton::withImage(
    const QImage& image, const QString& help, Handler handler, QWidget* parent)
{
    auto* button = new ActionButton(parent);
    button->setImage(image, help);
    button->setUp(help, std::move(handler));
    return button;
}

ActionButton* ActionButton::withTitle(
    const QString& title, const QString& help, Handler handler, QWidget* parent)
{
    auto* button = new ActionButton(parent);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    button->setText(title);
    button->setUp(help, std::move(handler));
    return button;
}

void ActionButton::setUp(const QString& help, Handler handler)
{
    // An empty handler becomes one that does nothing.
    this->handler = handler ? std::move(handler) : Handler([] {});
    setToolTip(help);
    // An empty help text must not wipe a name that setSymbol or setImage has already given.
    if (!help.isEmpty() || accessibleName().isEmpty())
        setAccessibleName(help);
    setFocusPolicy(Qt::NoFocus);
    // This resets the tint, so a caller's own tint has to be set after setUp.
    m_tint = Palette::inkSoft();
    update();
}

void ActionButton::fire()
{
    // A handler may replace itself; run a copy.
    const Handler run = handler;
    if (run)
        run();
}

// The tooltip stays as it was; a caller whose button changes meaning sets that too.
void ActionButton::setSymbol(const QString& symbol, const QString& description)
{
    m_symbol = symbol;
    m_image = {};
    setAccessibleName(description);
    updateGeometry();
    update();
}

void ActionButton::setImage(const QImage& image, const QString& description)
{
    m_image = image;
    // A symbol left here would win over the image in both sizeHint and paintEvent.
    m_symbol.clear();
    setAccessibleName(description);
    updateGeometry();
    update();
}

void ActionButton::setContentTint(const QColor& tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

void ActionButton::setAlpha(qreal alpha)
{
    if (m_alpha == alpha)
        return;
    m_alpha = alpha;
    update();
}

QSize ActionButton::sizeHint() const
{
    if (!m_symbol.isEmpty())
        return QSize(symbolSide, symbolSide);
    // Pixels become points: a 36 × 36 image at ratio 2 asks for 18 × 18.
    if (!m_image.isNull())
        return (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
    if (!text().isEmpty()) {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 8, metrics.height() + 4);
    }
    return QSize(symbolSide, symbolSide);
}

void ActionButton::paintEvent(QPaintEvent*)
{
    // At zero the button draws nothing but is not hidden, so it can still be pressed.
    if (m_alpha <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The two fades multiply: a disabled button at alpha 0.5 is drawn at 0.2.
    qreal opacity = m_alpha;
    if (!isEnabled())
        opacity *= 0.4;
    painter.setOpacity(opacity);
    // A pressed borderless button darkens its content.
    QColor tint = m_tint;
    if (isDown())
        tint = tint.darker(150);

    const QRectF box = rect();
    if (!m_symbol.isEmpty()) {
        // An 18-point button draws its symbol at 15, leaving 1.5 on each side; a 12-point one
        // shrinks it to 12.
        const qreal side = std::min<qreal>(symbolDrawn, std::min(box.width(), box.height()));
        QRectF square(0, 0, side, side);
        square.moveCenter(box.center());
        Symbols::draw(painter, m_symbol, square, tint);
    } else if (!m_image.isNull()) {
        // Only a template image takes the tint, so any other looks the same while pressed.
        const QImage shown = isTemplate(m_image) ? tinted(m_image, tint) : m_image;
        QRectF target(QPointF(0, 0), QSizeF(shown.size()) / shown.devicePixelRatio());
        target.moveCenter(box.center());
        painter.drawImage(target, shown);
    } else if (!text().isEmpty()) {
        painter.setPen(tint);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
    }
}

} // namespace pinwick

/*
 * Builds and paints the floating card that shows one stop of the guided tour. HintView::show()
 * turns a HintCard into text documents and button states, then place() asks the static plan() for
 * the rectangles and moves the children there; a resize runs place() again on the card kept in
 * m_shown. plan() measures with the same document() builder and text styles that the shown texts
 * use, so the planned heights fit what TourText paints. Clicks go the other way, as TourInput
 * values through onInput, and change nothing here by themselves. HintPanel is the window around
 * the view and settles its shape, opacity and focus.
 */
#include "onboarding/HintPanel.h"

#include "card/ActionButton.h"
#include "card/CardShape.h"
#include "ink/GlyphChip.h"
#include "ink/Palette.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/WindowHints.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWindow>

#include <cmath>

namespace pinwick {

namespace {

// The text styles of the hint card.
struct TextStyle {
    int pixelSize = 15;
    QFont::Weight weight = QFont::Normal;
    QColor ink;
    double lineHeight = 22;
    // Extra pixels after each letter; 0 leaves the font's own spacing alone.
    double kern = 0;

    // Starts from the application font, so the family follows the system. Drawing and measuring
    // both go through here; a second way to build the font would make the planned sizes drift from
    // the painted text.
    QFont font() const
    {
        QFont f = QGuiApplication::font();
        f.setPixelSize(pixelSize);
        f.setWeight(weight);
        if (kern != 0)
            f.setLetterSpacing(QFont::AbsoluteSpacing, kern);
        return f;
    }
};

TextStyle titleStyle()
{
    return {20, QFont::Bold, Palette::ink(), 26, 0};
}
TextStyle bodyStyle()
{
    return {15, QFont::Normal, Palette::ink(), 22, 0};
}
TextStyle moreStyle()
{
    return {14, QFont::Normal, Palette::inkSoft(), 20, 0};
}
TextStyle rowStyle()
{
    // 12.5 points in a whole-pixel font.
    return {12, QFont::DemiBold, Palette::inkSoft(), 16, 0};
}
TextStyle turnStyle()
{
    // The spacing is absolute, so 0.96 over the nine characters of YOUR TURN adds about 8.6
    // pixels, which widthOf() includes in the planned width.
    return {12, QFont::Bold, Palette::accent(), 15, 0.96};
}

// Left and right margin of every planned region: a panel 300 wide leaves 256 for text.
constexpr double inset = 22;
// Spare room above and below a text, for ink that overhangs its fixed line height. place() grows
// the widget by it and TourText::paintEvent() moves the text down by it, so both must use the same
// value.
constexpr double textPad = 4;

// A key's name on a small rounded cap, 17 points high, 10 wider than its text.
QImage keyCap(const QString& name, int size, qreal ratio)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    font.setWeight(QFont::DemiBold);
    // Five points on each side, matching the text rectangle below. An advance of 20.3 gives 21 +
    // 10 = 31.
    const double width = std::ceil(QFontMetricsF(font).horizontalAdvance(name)) + 10;
    // The image is sized in device pixels while the painter works in points: a cap 31 wide at
    // ratio 2 becomes 62 by 34 pixels. The ratio has to be set before the painter opens.
    QImage image(QSizeF(width * ratio, 17 * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath cap;
    cap.addRoundedRect(QRectF(0, 0, width, 17), 4, 4);
    painter.fillPath(cap, Palette::ribbonSolid());
    painter.setPen(Palette::ribbonInk());
    painter.setFont(font);
    painter.drawText(QRectF(5, 0, width - 10, 17), Qt::AlignCenter, name);
    return image;
}

// A tour line as a document in a style: text, glyph chips and key caps, each
// line exactly as high as the style says so that images never push it apart.
QTextDocument* document(const TourLine& line, const TextStyle& style, QObject* parent)
{
    // With a null parent the caller owns the result: heightOf() deletes it, and
    // TourText::setText() adopts it.
    auto* doc = new QTextDocument(parent);
    // Qt's default margin would add to the measured height and push the text in from the region's
    // left edge.
    doc->setDocumentMargin(0);
    doc->setDefaultFont(style.font());
    QTextCursor cursor(doc);
    QTextBlockFormat block;
    block.setLineHeight(style.lineHeight, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat text;
    text.setFont(style.font());
    text.setForeground(style.ink);
    // The highest ratio among the screens, so the images have enough pixels wherever the panel
    // stands.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    int images = 0;
    for (const TourLine::Run& run : line.runs()) {
        if (const auto* t = std::get_if<TourLine::Text>(&run)) {
            cursor.insertText(t->text, text);
            continue;
        }
        QImage art;
        if (const auto* chip = std::get_if<TourLine::Chip>(&run)) {
            // Comes to 1 for each style here: 12 pixels give 0.72 and 20 give 1.2.
            const qreal margin = std::round(style.pixelSize * 0.06);
            art = GlyphChip::art(chip->glyph, GlyphChip::Size {18, margin}, GlyphChip::Look::ribbon, ratio);
        } else if (const auto* key = std::get_if<TourLine::Key>(&run)) {
            art = keyCap(key->text, style.pixelSize, ratio);
        }
        // The document finds images by name, so each needs its own; with a shared name the later
        // image would replace the earlier one.
        const QUrl name(QStringLiteral("tour-inline:%1").arg(images++));
        doc->addResource(QTextDocument::ImageResource, name, art);
        QTextImageFormat image;
        image.setName(name.toString());
        // QImage counts device pixels but the layout wants points: 62 pixels at ratio 2 take up
        // 31.
        image.setWidth(art.width() / art.devicePixelRatio());
        image.setHeight(art.height() / art.devicePixelRatio());
        image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cursor.insertImage(image);
    }
    return doc;
}

// The height a document takes at a width, in whole points.
double heightOf(QTextDocument* doc, double width)
{
    // The width comes first because the line breaks, and with them the height, depend on it.
    doc->setTextWidth(width);
    return std::ceil(doc->documentLayout()->documentSize().height());
}

// Lays out a throwaway document, images included, so that plan() can measure without any widget.
// Every plan() call pays for one per text.
double heightOf(const TourLine& line, const TextStyle& style, double width)
{
    QTextDocument* doc = document(line, style, nullptr);
    const double h = heightOf(doc, width);
    delete doc;
    return h;
}

// Rounded up because TourText wraps at its widget's width: a fraction too little would break a
// one-line text in two.
double widthOf(const QString& text, const QFont& font)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

QFont buttonFont(int size, QFont::Weight weight)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(size);
    f.setWeight(weight);
    return f;
}

// The hint card's buttons: action buttons with the tour's looks.
class HintButton final : public ActionButton {
public:
    // link and title paint alike, as bare text; underlined adds a line below the text and filled a
    // rounded box behind it.
    enum class Look { link, underlined, title, filled };

    HintButton(const QString& title, const QString& help, Look look, QFont font, QColor ink, QWidget* parent)
        : ActionButton(parent)
        , m_look(look)
        , m_ink(std::move(ink))
    {
        setFont(font);
        setText(title);
        setUp(help, {});
        setCursor(Qt::PointingHandCursor);
    }

    void setInk(const QColor& ink)
    {
        m_ink = ink;
        update();
    }

    // Only slightly larger than the text, 8 wider and 4 higher. place() takes the surplus width
    // back out when it lines the text up with a region's edge.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 8, metrics.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        // The box goes first so that the text lands on top. While pressed, both the box and the
        // text turn darker.
        if (m_look == Look::filled) {
            QPainterPath fill;
            fill.addRoundedRect(box, 8, 8);
            painter.fillPath(fill, isDown() ? Palette::ribbonSolid().darker(110) : Palette::ribbonSolid());
        }
        painter.setFont(font());
        painter.setPen(isDown() ? m_ink.darker(150) : m_ink);
        painter.drawText(box, Qt::AlignCenter, text());
        if (m_look == Look::underlined) {
            const QFontMetricsF metrics(font());
            const double width = metrics.horizontalAdvance(text());
            // The added half puts the line in the middle of a pixel row, so antialiasing does not
            // smear it over two. With the centre at 10 and an ascent of 11 this is round(10 + 5.5
            // + 1.5) + 0.5 = 17.5.
            const double y = std::round(box.center().y() + metrics.ascent() / 2 + 1.5) + 0.5;
            const double x = box.center().x() - width / 2;
            painter.setPen(QPen(Palette::line(), 1));
            painter.drawLine(QPointF(x, y), QPointF(x + width, y));
        }
    }

private:
    Look m_look;
    QColor m_ink;
};

// Shared by show(), which displays it, and place(), which measures it; the two must see the same
// string.
QString progressText(const HintCard& card)
{
    return QStringLiteral("%1 of %2").arg(card.page).arg(card.pageCount);
}

// An empty sequence takes the shortcut away. At most one button may hold Return at a time, since
// Qt triggers neither of two widgets with the same active shortcut.
void setReturnKey(ActionButton* button, bool on)
{
    button->setShortcut(on ? QKeySequence(Qt::Key_Return) : QKeySequence());
}

} // namespace

TourText::TourText(QWidget* parent)
    : QWidget(parent)
{
    // Clicks on the text go to the widget below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TourText::~TourText() = default;

// Takes over the document as a child, so it dies with the widget, and schedules the previous one
// for deletion. Each call therefore needs a fresh document, not the one already set. A null text
// paints nothing.
void TourText::setText(QTextDocument* text, const QString& spoken)
{
    if (m_text && m_text->parent() == this)
        m_text->deleteLater();
    m_text = text;
    if (m_text)
        m_text->setParent(this);
    setAccessibleName(spoken);
    update();
}

void TourText::paintEvent(QPaintEvent*)
{
    if (!m_text)
        return;
    QPainter painter(this);
    // Set at paint time, so the line breaks follow the widget's present width after any resize.
    m_text->setTextWidth(width());
    painter.translate(0, textPad);
    QAbstractTextDocumentLayout::PaintContext context;
    // Only a fallback: text made by document() carries its style's own ink.
    context.palette.setColor(QPalette::Text, Palette::ink());
    m_text->documentLayout()->draw(&painter, context);
}

ProgressBar::ProgressBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Equal segments with gaps of 3 that together fill the width. For 150 and 6 pages each is (150 -
// 15) / 6 = 22.5 wide, and the last runs from 127.5 to 150. The list is empty when there are no
// pages or when the gaps alone use up the width.
QList<QRectF> ProgressBar::segments(double width, double height, int count)
{
    QList<QRectF> out;
    if (count < 1)
        return out;
    const double s = (width - (count - 1) * 3) / count;
    if (s <= 0)
        return out;
    for (int i = 0; i < count; ++i)
        out.append(QRectF(i * (s + 3), 0, s, height));
    return out;
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> parts = segments(width(), height(), count);
    for (int i = 0; i < parts.size(); ++i) {
        // page counts from 1 and i from 0. The current page keeps the full accent, pages behind it
        // get half of it, and pages ahead a faint ink.
        QColor color = Palette::accent();
        if (i + 1 < page) {
            color.setAlphaF(0.5f);
        } else if (i + 1 > page) {
            color = Palette::ribbonInk();
            color.setAlphaF(0.16f);
        }
        QPainterPath segment;
        segment.addRoundedRect(parts[i], 2, 2);
        painter.fillPath(segment, color);
    }
}

HintView::HintView(QWidget* parent)
    : QWidget(parent)
    , m_progress(new TourText(this))
    , m_bar(new ProgressBar(this))
    , m_turn(new TourText(this))
    , m_title(new TourText(this))
    , m_body(new TourText(this))
    , m_more(new TourText(this))
{
    // This text is the same for every stop, so it is set once and only shown or hidden later.
    // plan() measures the same words in the same style; change them together.
    m_turn->setText(document(TourLine(u"YOUR TURN"), turnStyle(), nullptr), QStringLiteral("Your turn"));

    // onInput is read at click time, not now, so it can be assigned after the view has been built.
    auto sending = [this](TourInput input) {
        return [this, input] {
            // A copy: the input may end the tour and replace the closure.
            const auto send = onInput;
            if (send)
                send(input);
        };
    };
    auto* skip = new HintButton(QStringLiteral("Skip the tour"), QStringLiteral("Go to the last page"),
        HintButton::Look::underlined, buttonFont(12, QFont::DemiBold), Palette::inkSoft(), this);
    auto* moreLink = new HintButton(QStringLiteral("More ›"), QStringLiteral("The rest of this page"),
        HintButton::Look::link, buttonFont(14, QFont::DemiBold), Palette::accent(), this);
    auto* back = new HintButton(QStringLiteral("Back"), QStringLiteral("The page before"),
        HintButton::Look::title, buttonFont(14, QFont::DemiBold), Palette::ribbonInk(), this);
    auto* next = new HintButton(QStringLiteral("Next"), QStringLiteral("The next page"),
        HintButton::Look::filled, buttonFont(14, QFont::DemiBold), Palette::ribbonInk(), this);
    auto* startUsing = new HintButton(QStringLiteral("Start using Pinwick"),
        QStringLiteral("Open your notes folder and end the tour"), HintButton::Look::filled,
        buttonFont(14, QFont::DemiBold), Palette::ribbonInk(), this);
    skip->handler = sending(TourInput::skip());
    moreLink->handler = sending(TourInput::more());
    back->handler = sending(TourInput::back());
    next->handler = sending(TourInput::next());
    startUsing->handler = sending(TourInput::finish());
    m_skip = skip;
    m_moreLink = moreLink;
    m_back = back;
    m_next = next;
    m_startUsing = startUsing;
}

// Blends each channel as the painter would: paper of 0.9 at alpha 0.8 over a backdrop of 0.5 shows
// as 0.72 + 0.1 = 0.82. The result itself is opaque.
QColor HintView::shownPaper()
{
    const QColor paper = Palette::Tour::hintPaper();
    const QColor under = CardShape::backdrop();
    const float a = paper.alphaF();
    return QColor::fromRgbF(paper.redF() * a + under.redF() * (1 - a),
        paper.greenF() * a + under.greenF() * (1 - a), paper.blueF() * a + under.blueF() * (1 - a));
}

void HintView::setOpaque(bool opaque)
{
    if (m_opaque == opaque)
        return;
    m_opaque = opaque;
    update();
}

void HintView::show(const HintCard& card)
{
    if (m_shown && *m_shown == card)
        return;
    // Must be stored before place() runs, which lays out from it.
    m_shown = card;
    const int p = card.page;
    const int n = card.pageCount;
    const QString row = progressText(card);
    m_progress->setText(document(TourLine(row), rowStyle(), nullptr), row);
    // Repaints the bar only when the page or the count changed, not when just the texts did.
    if (m_bar->page != p || m_bar->count != n) {
        m_bar->page = p;
        m_bar->count = n;
        m_bar->update();
    }
    // The last page has nothing left to skip to.
    m_skip->setVisible(p < n);
    m_turn->setVisible(card.footer == PhaseScript::Footer::backOnly);
    m_title->setText(document(card.title, titleStyle(), nullptr), card.title.spoken());
    // A missing body still gets an empty document and an empty spoken name, so nothing from the
    // stop before lingers in the hidden widget.
    m_body->setVisible(card.body.has_value());
    m_body->setText(document(card.body.value_or(TourLine()), bodyStyle(), nullptr),
        card.body ? card.body->spoken() : QString());
    m_more->setVisible(card.moreShown);
    m_more->setText(document(card.more.value_or(TourLine()), moreStyle(), nullptr),
        card.more ? card.more->spoken() : QString());
    // The link stays while there is more text, open or closed, because the same button folds it
    // away again. Its accessible name leaves out the arrow.
    m_moreLink->setVisible(card.more.has_value());
    m_moreLink->setText(card.moreShown ? QStringLiteral("Less ‹") : QStringLiteral("More ›"));
    m_moreLink->setAccessibleName(card.moreShown ? QStringLiteral("Less") : QStringLiteral("More"));
    m_moreLink->setAccessibleDescription(
        card.moreShown ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    // With backOnly neither button shows and Return is bound to nothing; otherwise the one that
    // shows takes it.
    const bool nextShows = card.footer == PhaseScript::Footer::backAndNext;
    const bool finishShows = card.footer == PhaseScript::Footer::backAndStartUsing;
    m_next->setVisible(nextShows);
    setReturnKey(m_next, nextShows);
    m_startUsing->setVisible(finishShows);
    setReturnKey(m_startUsing, finishShows);
    m_back->setVisible(true);
    // Comes after all the texts are set, because the layout measures the progress text and the
    // button labels.
    place();
    update();
}

// Stacks the regions from the top down, each starting where the last one ended plus a gap. With a
// title of 26 and a body of 44 and nothing more, the title runs from 42 to 68, the body from 73 to
// 117, the foot starts at 131 and the height is 131 + 30 + 19 = 180.
HintView::Plan HintView::plan(const HintCard& card, double width)
{
    Plan plan;
    const double w = width - 2 * inset;
    plan.parts[Part::row] = QRectF(inset, 18, w, 16);
    double top = 34 + 8;
    // The extra line takes 42 to 57, so the title starts at 61 instead of 42.
    if (card.footer == PhaseScript::Footer::backOnly) {
        plan.parts[Part::turn]
            = QRectF(inset, 42, widthOf(QStringLiteral("YOUR TURN"), turnStyle().font()), 15);
        top = 57 + 4;
    }
    QRectF title(inset, top, w, heightOf(card.title, titleStyle(), w));
    plan.parts[Part::title] = title;
    double bottom = title.bottom();
    if (card.body) {
        const QRectF body(inset, bottom + 5, w, heightOf(*card.body, bodyStyle(), w));
        plan.parts[Part::body] = body;
        bottom = body.bottom();
    }
    // The longer text needs room only while it is open, but its link is planned either way and
    // moves down below the opened text.
    if (card.more) {
        if (card.moreShown) {
            const QRectF more(inset, bottom + 6, w, heightOf(*card.more, moreStyle(), w));
            plan.parts[Part::more] = more;
            bottom = more.bottom();
        }
        const QRectF link(inset, bottom + 6, w, 18);
        plan.parts[Part::link] = link;
        bottom = link.bottom();
    }
    const QRectF foot(inset, bottom + 14, w, 30);
    plan.parts[Part::foot] = foot;
    plan.height = foot.top() + 30 + 19;
    return plan;
}

// A new width can change the line breaks and so every region below them.
void HintView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void HintView::place()
{
    if (!m_shown)
        return;
    const Plan plan = HintView::plan(*m_shown, width());
    // Parts that the card lacks come back empty. plan() sets row and foot for every card, which is
    // why those two are dereferenced unchecked.
    auto region = [&](Part part) -> std::optional<QRectF> {
        const auto found = plan.parts.find(part);
        return found == plan.parts.end() ? std::nullopt : std::optional<QRectF>(found->second);
    };
    // Grows outward to whole pixels, so nothing is cut: a title at 42 with height 26 gets a widget
    // from 38 to 72.
    auto padded = [](const QRectF& r) { return r.adjusted(0, -textPad, 0, textPad).toAlignedRect(); };

    const QRectF row = *region(Part::row);
    const double progressWidth = widthOf(progressText(*m_shown), rowStyle().font());
    const QRectF progress(row.left(), row.top(), progressWidth, row.height());
    m_progress->setGeometry(padded(progress));

    const QSize skipSize = m_skip->sizeHint();
    const double skipTitle = widthOf(m_skip->text(), m_skip->font());
    // The centred title ends at the row's right edge.
    m_skip->setGeometry(QRectF(row.right() - skipTitle - (skipSize.width() - skipTitle) / 2, row.top(),
        skipSize.width(), row.height())
                            .toAlignedRect());

    // Without Skip the bar may run to the row's end. On a 300 wide panel the row ends at 278; with
    // a Skip title of 80 the limit is 188, and a progress text of 40 starts the bar at 72, leaving
    // it 116 of its maximum of 150.
    const double limit = m_shown->page < m_shown->pageCount ? row.right() - skipTitle - 10 : row.right();
    const double barLeft = progress.right() + 10;
    const double barWidth = std::clamp(limit - barLeft, 0.0, 150.0);
    m_bar->setGeometry(QRectF(barLeft, row.center().y() - 2, barWidth, 4).toAlignedRect());
    // With no room left the clamp gives 0 and the bar hides.
    m_bar->setVisible(barWidth > 0);

    const std::pair<Part, TourText*> texts[]
        = {{Part::turn, m_turn}, {Part::title, m_title}, {Part::body, m_body}, {Part::more, m_more}};
    // A text without a region keeps its old geometry; whether it is visible was settled in show().
    for (const auto& [part, view] : texts) {
        if (const std::optional<QRectF> r = region(part))
            view->setGeometry(padded(*r));
    }

    // The button is wider than its centred label, so it starts half the surplus further left and
    // the label itself lines up with the texts above.
    if (const std::optional<QRectF> link = region(Part::link)) {
        const QSize size = m_moreLink->sizeHint();
        const double title = widthOf(m_moreLink->text(), m_moreLink->font());
        m_moreLink->setGeometry(
            QRectF(link->left() - (size.width() - title) / 2, link->top(), size.width(), link->height())
                .toAlignedRect());
    }

    const QRectF foot = *region(Part::foot);
    const QSize backSize = m_back->sizeHint();
    const double backTitle = widthOf(m_back->text(), m_back->font());
    // 18 high in the middle of the foot's 30, with the label starting 2 in from the foot's left.
    m_back->setGeometry(QRectF(
        foot.left() + 2 - (backSize.width() - backTitle) / 2, foot.center().y() - 9, backSize.width(), 18)
                            .toAlignedRect());
    // 16 on each side of the label, but at least 96: a label of 30 would give 62 and gets 96.
    const double nextWidth = std::max(widthOf(m_next->text(), m_next->font()) + 32, 96.0);
    m_next->setGeometry(QRectF(foot.right() - nextWidth, foot.top(), nextWidth, 30).toAlignedRect());
    // On the narrowest panels the finishing button gives up some of its padding, then some of its
    // type size, rather than cover Back.
    const double roomLeft = foot.right() - (m_back->geometry().right() + 1 + 8);
    // Goes back to the large size before measuring; otherwise a button that once shrank would stay
    // small after the panel widens.
    m_startUsing->setFont(buttonFont(14, QFont::DemiBold));
    if (widthOf(m_startUsing->text(), m_startUsing->font()) + 16 > roomLeft)
        m_startUsing->setFont(buttonFont(12, QFont::DemiBold));
    // Measured again because the font may just have changed.
    const double startTitle = widthOf(m_startUsing->text(), m_startUsing->font());
    // Wants the label plus 32 and at least 160, settles for the room left, but keeps at least 16
    // around the label. A label of 130 with 150 free gets min(162, 150) = 150.
    const double startWidth = std::max(startTitle + 16, std::min(std::max(startTitle + 32, 160.0), roomLeft));
    m_startUsing->setGeometry(QRectF(foot.right() - startWidth, foot.top(), startWidth, 30).toAlignedRect());
}

void HintView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // The same light surface under the paper as the cards, the stack and the welcome card: without
    // it the corners inside the shape and the edge would show the black of an unpainted window.
    CardShape::paintBackdrop(painter, bounds, m_opaque);
    // The clip holds the paper and the sheen inside the rounded card. It must be lifted before
    // strokeEdge(), or it would apply to the edge as well.
    painter.save();
    QPainterPath card;
    card.addRoundedRect(bounds.adjusted(3.5, 3.5, -3.5, -3.5), 10, 10);
    painter.setClipPath(card);
    painter.fillRect(bounds, Palette::Tour::hintPaper());
    const QRectF lower(bounds.left(), bounds.center().y(), bounds.width(), bounds.height() * 0.5);
    QLinearGradient sheen(lower.topLeft(), lower.bottomLeft());
    // Both stops share one colour and differ only in alpha, so the sheen fades from the middle to
    // the bottom without changing hue.
    QColor from = Palette::sheen();
    from.setAlphaF(0.1f);
    QColor to = Palette::sheen();
    to.setAlphaF(0);
    sheen.setColorAt(0, from);
    sheen.setColorAt(1, to);
    painter.fillRect(lower, sheen);
    painter.restore();
    CardShape::strokeEdge(painter, bounds, 1, false);
}

HintPanel::HintPanel()
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
            | Qt::WindowDoesNotAcceptFocus)
    , m_hint(new HintView(this))
{
    setWindowTitle(QStringLiteral("Pinwick tour"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing only hides the panel; the object stays for its owner.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    // The rounded card shape: translucent corners with a compositor, a hard shape without one.
    x11::WindowHints::attach(this, [](const QSize& size) { return CardShape::windowShape(size); });
    // Opaque applies only on X11 with no compositor running; on other platforms the panel counts
    // as composited.
    auto syncOpaque = [this] {
        x11::Compositor* compositor = x11::isX11() ? x11::Compositor::instance() : nullptr;
        m_hint->setOpaque(x11::isX11() && !(compositor && compositor->isRunning()));
    };
    // Run once by hand, since the signal only tells of later changes.
    syncOpaque();
    if (x11::isX11())
        connect(x11::Compositor::instance(), &x11::Compositor::changed, this, syncOpaque);
}

void HintPanel::setTakesFocus(bool takes)
{
    // The flag is flipped below, not set, so this check is what makes it end up as asked.
    if (takesFocus() == takes)
        return;
    // Without setWindowFlags, which would hide the window: the X input hint
    // follows the window's flags at once.
    overrideWindowFlags(windowFlags() ^ Qt::WindowDoesNotAcceptFocus);
    // Before the native window exists there is no handle, and the widget's flags apply when it is
    // created. Afterwards the window has to be told separately.
    if (QWindow* handle = windowHandle())
        handle->setFlags(windowFlags());
}

void HintPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The new size reaches HintView::resizeEvent(), which lays out the card again.
    m_hint->setGeometry(rect());
}

void HintPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_hint->setGeometry(rect());
}

} // namespace pinwick

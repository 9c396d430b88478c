/*
 * Shows the ribbon and one card page, and turns presses into commands and hook calls. State comes
 * in through apply, which updates the icons, tints and visibility, lets layOut place the children
 * and then repaints. Painting, hovering and pressing each ask StackBands with the same bounds and
 * m_enlarge, so the band that lights up is the one that flips. Ribbon icons are kept as sources in
 * m_symbols rather than as finished images, because they must be drawn again when the device pixel
 * ratio changes; m_icons holds the measured results that metrics hands to the layout.
 */
#include "stack/StackView.h"

#include "card/ActionButton.h"
#include "card/CardShape.h"
#include "card/CardView.h"
#include "card/HoverButtons.h"
#include "ink/Glyph.h"
#include "ink/GlyphArt.h"
#include "ink/Palette.h"
#include "platform/ClosingPress.h"
#include "platform/Symbols.h"
#include "stack/CountBadge.h"
#include "stack/SpreadPickerPopover.h"
#include "stack/StackArranger.h"
#include "stack/StackBands.h"
#include "stack/StackGeometry.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

constexpr double iconSide = 13;

RibbonIcon::Source square(RibbonSquare which, const QString& description)
{
    // The captures are copies, since the source is stored and called again later for other scales.
    return [which, description](
               double scale) { return RibbonSquares::image(which, iconSide, description, scale); };
}

RibbonIcon::Source symbol(const QString& name, const QString& description)
{
    return [name, description](double scale) {
        QImage image = Symbols::image(name, iconSide, Qt::black, scale);
        // The description travels inside the image; showIcon reads it back and passes it to the
        // button.
        image.setText(u"Description"_s, description);
        image.setText(u"Template"_s, u"1"_s);
        return image;
    };
}

RibbonIcon::Source fan(bool shown)
{
    return [shown](double scale) { return SwatchFan::image(shown, scale); };
}

} // namespace

StackView::StackView(Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
{
    setMouseTracking(true);
    // The closures below hold this guarded pointer, which turns null when the view is destroyed,
    // so a late call does nothing.
    QPointer<StackView> self(this);
    // Hooks left empty do nothing.
    if (!m_hooks.send)
        m_hooks.send = [](const Command&) {};
    if (!m_hooks.toggleHidden)
        m_hooks.toggleHidden = [] {};
    if (!m_hooks.spread)
        m_hooks.spread = [] {};
    if (!m_hooks.pickerAction)
        m_hooks.pickerAction = [](const SpreadPickerAction&) {};
    if (!m_hooks.arrangerChanged)
        m_hooks.arrangerChanged = [] {};
    if (!m_hooks.setEnlarged)
        m_hooks.setEnlarged = [](bool) {};

    // The defaults above have to be in place first, as the hook is handed on from here.
    m_spreadPicker = std::make_unique<SpreadPickerPopover>(m_hooks.pickerAction);

    m_newButton = new ActionButton(this);
    m_newButton->setUp(u"New card"_s, [self] {
        if (self)
            self->m_hooks.send(commands::New {QDateTime::currentDateTime()});
    });
    m_toggleButton = new ActionButton(this);
    m_toggleButton->setUp(u"Hide all"_s, [self] {
        if (self)
            self->m_hooks.toggleHidden();
    });
    m_colorsButton = new ActionButton(this);
    m_colorsButton->setUp(QString(), [self] {
        // Asks for the opposite of the current look; m_colorsLook itself changes only when apply
        // brings a new face.
        if (self)
            self->m_hooks.send(commands::ShowColors {self->m_colorsLook != ColorsLook::shown});
    });
    m_spreadButton = new ActionButton(this);
    m_spreadButton->setUp(u"Spread cards"_s, [self] {
        if (!self)
            return;
        // A click there while the picker is open only closes it; so does the button itself.
        if (self->m_spreadPicker->isShown())
            self->m_spreadPicker->close();
        else
            self->m_hooks.spread();
    });
    m_menuButton = ActionButton::withSymbol(u"ellipsis"_s, u"Settings and quit"_s, [self] {
        if (self)
            self->popUpMenu();
    });
    m_menuButton->setParent(this);
    for (ActionButton* b : {m_newButton, m_toggleButton, m_colorsButton, m_spreadButton, m_menuButton})
        b->setContentTint(Palette::ribbonInk());

    m_cardView = new CardView(CardView::Home::stack(), m_hooks.send, m_hooks.setEnlarged, this);
    // The repaint is needed because the outline is drawn 2 wide while editing and 1 wide
    // otherwise.
    m_cardView->onEditingChange = [self](bool editing) {
        if (self && self->m_cardEditing != editing) {
            self->m_cardEditing = editing;
            self->update();
        }
    };

    m_badge = new CountBadge(this);
    m_badge->handler = [self] {
        if (!self)
            return;
        // The ribbon without its margins: a view 300 wide gives x 3, y 0, width 294 and height 40,
        // in this view's coordinates like the badge's geometry.
        const QRect ribbon = StackGeometry::ribbonBand(QRectF(self->rect())).adjusted(3, 0, -3, -3).toRect();
        self->m_arranger->toggle(ribbon, self->m_badge->geometry(), self);
    };
    // The arranger's control is the badge: a press on it while the list is open only closes.
    m_arranger = std::make_unique<StackArranger>(m_badge, m_hooks.send, nullptr, m_hooks.arrangerChanged);

    m_notice = new QLabel(u"Desktop full"_s, this);
    m_notice->setToolTip(u"Desktop full: no free slot for Pop or New"_s);
    QFont noticeFont;
    noticeFont.setPixelSize(11);
    noticeFont.setWeight(QFont::DemiBold);
    m_notice->setFont(noticeFont);
    QPalette noticePalette = m_notice->palette();
    noticePalette.setColor(QPalette::WindowText, Palette::danger());
    m_notice->setPalette(noticePalette);
    m_notice->hide();

    // setIcon ends in layOut, which uses the card view, badge, notice and arranger, so these calls
    // must stay below their creation.
    setIcon(m_newButton, square(RibbonSquare::plus, u"New"_s));
    setIcon(m_toggleButton, square(RibbonSquare::chevronUp, u"Hide all"_s));
    setIcon(m_spreadButton, symbol(u"square.grid.2x2"_s, u"Spread"_s));
    m_newButton->setAccessibleName(u"New"_s);
    m_toggleButton->setAccessibleName(u"Hide all"_s);
    m_spreadButton->setAccessibleName(u"Spread"_s);
    m_colorsButton->setAccessibleName(u"Colors"_s);
    m_spreadButton->setAccessibleDescription(u"in"_s);
    // Matches the initial m_colorsLook of off: setColorsLook returns early on an unchanged look
    // and would not hide the button itself.
    m_colorsButton->hide();
}

// Defined here, where the arranger and the picker are complete types; the header only declares
// them, and unique_ptr needs the full type to delete.
StackView::~StackView() = default;

double StackView::scale() const
{
    // Before the native window exists the primary screen's ratio stands in, and 2 if there is no
    // screen. A wrong guess is mended by the next layOut, which compares the ratio with
    // m_iconScale.
    if (window() && window()->windowHandle())
        return window()->devicePixelRatioF();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2;
}

void StackView::setIcon(ActionButton* button, RibbonIcon::Source source)
{
    // The map is updated before showIcon, which looks the source up there; an empty source thus
    // ends with an empty image on the button.
    if (source)
        m_symbols.insert(button, std::move(source));
    else
        m_symbols.remove(button);
    showIcon(button, scale());
    layOut();
}

void StackView::showIcon(ActionButton* button, double s)
{
    const auto source = m_symbols.constFind(button);
    if (source == m_symbols.constEnd()) {
        m_icons.remove(button);
        button->setImage(QImage(), QString());
        return;
    }
    // When no measured icon can be made, the source's plain image is shown instead. The old
    // m_icons entry must go then, or metrics would report the lead and trail of an earlier icon.
    if (const auto icon = RibbonIcon::make(*source, s)) {
        m_icons.insert(button, *icon);
        button->setImage(icon->image, icon->image.text(u"Description"_s));
    } else {
        m_icons.remove(button);
        const QImage image = (*source)(s);
        button->setImage(image, image.text(u"Description"_s));
    }
}

RibbonLayout::Icon StackView::metrics(ActionButton* button) const
{
    const QImage image = button->image();
    RibbonLayout::Icon icon;
    // Width in logical units, so the layout does not depend on the ratio: an image 26 pixels wide
    // at ratio 2 counts as 13.
    icon.width = image.isNull() ? 0 : image.deviceIndependentSize().width();
    if (const auto found = m_icons.constFind(button); found != m_icons.constEnd()) {
        icon.lead = found->lead;
        icon.trail = found->trail;
    }
    return icon;
}

void StackView::layOut()
{
    const QRectF bounds(rect());
    const double s = scale();
    // Icons are redrawn before they are measured below. m_iconScale starts at 0, so the first
    // layout goes through here too. The menu button is left out because its symbol is not kept in
    // m_symbols.
    if (s != m_iconScale) {
        m_iconScale = s;
        for (ActionButton* b : {m_newButton, m_toggleButton, m_spreadButton, m_colorsButton})
            showIcon(b, s);
    }
    // A hidden page keeps its old geometry; apply lays out again after showing it.
    if (m_showsCard)
        m_cardView->setGeometry(StackGeometry::pageFrame(bounds, m_enlarge).toRect());

    RibbonLayout::Input in;
    in.bounds = bounds;
    in.inner = StackGeometry::innerPage(bounds, m_enlarge);
    in.scale = s;
    in.newIcon = metrics(m_newButton);
    in.toggleIcon = metrics(m_toggleButton);
    in.spreadIcon = metrics(m_spreadButton);
    // isHidden tells whether the button itself was hidden. isVisible would also be false while the
    // window is not on screen, and the ribbon would be laid out without this icon.
    if (!m_colorsButton->isHidden())
        in.colorsIcon = metrics(m_colorsButton);
    in.badgeFit = m_badge->sizeHint().width();
    in.noticeFit = m_notice->sizeHint().width();
    m_ribbon = RibbonLayout::make(in);

    // Rounds outwards, so fractional edges cut nothing off: 10.5 to 23.5 becomes 10 to 24.
    m_newButton->setGeometry(m_ribbon.newButton.toAlignedRect());
    m_toggleButton->setGeometry(m_ribbon.toggleButton.toAlignedRect());
    m_spreadButton->setGeometry(m_ribbon.spreadButton.toAlignedRect());
    if (!m_colorsButton->isHidden())
        m_colorsButton->setGeometry(m_ribbon.colorsButton.toAlignedRect());
    m_menuButton->setGeometry(m_ribbon.menuButton.toAlignedRect());
    m_badge->setGeometry(m_ribbon.badge.toAlignedRect());
    m_badge->setVisible(!m_ribbon.badgeHidden);
    m_notice->setGeometry(m_ribbon.notice.toAlignedRect());

    // An open list follows its badge to the new place, and closes when the badge is hidden or
    // disabled and leaves it nothing to hang from.
    if (m_arranger->isShown()) {
        if (m_ribbon.badgeHidden || !m_badge->isEnabled())
            m_arranger->close();
        else
            m_arranger->setAnchorRect(m_badge->geometry());
    }
}

void StackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void StackView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
}

bool StackView::event(QEvent* event)
{
    // A new screen may have another device pixel ratio: the icons follow.
    if (event->type() == QEvent::ScreenChangeInternal)
        layOut();
    return QWidget::event(event);
}

void StackView::apply(const StackFace& face, const Arrangement& arrangement, const Visibility& visibility,
    const std::optional<EnlargeLimits>& enlarge)
{
    // Stored first, because setAllHidden and setColorsLook below can reach layOut, which reads it.
    m_enlarge = enlarge;
    const bool shows = visibility.isAll() || visibility.stackCard;
    if (shows != m_showsCard) {
        m_showsCard = shows;
        // Focus leaves the page before it hides; else Qt hands it to the next Tab stop.
        if (!shows)
            m_cardView->dropFocus();
        m_cardView->setVisible(shows);
        if (!shows) {
            // The highlight is dropped here, since it would otherwise stay set until the next call
            // of hover.
            if (m_hoveredEdge) {
                m_hoveredEdge.reset();
                update();
            }
        }
    }
    setAllHidden(visibility.hidden);
    m_cardView->apply(face.selected, face.desktopFull, enlarge.has_value());
    m_badge->show(int(face.stacked.size()));
    m_arranger->apply(arrangement);
    m_notice->setVisible(face.desktopFull);

    QColor tint = Palette::ribbonInk();
    QString help = u"Spread cards"_s;
    QString value = u"in"_s;
    // The values set above stand for a plain spread. Putting back changes just the tool tip, while
    // gathering also takes the accent tint and reports the cards as out.
    switch (face.spreadButton.kind) {
    case SpreadButton::spread:
        break;
    case SpreadButton::putBack:
        help = u"Put back cards"_s;
        break;
    case SpreadButton::gather:
        tint = Palette::accent();
        help = face.spreadButton.deletes ? u"Delete empty cards"_s : u"Gather cards"_s;
        value = u"out"_s;
        break;
    }
    m_spreadButton->setContentTint(tint);
    m_spreadButton->setToolTip(help);
    m_spreadButton->setAccessibleDescription(value);
    setColorsLook(face.colors);
    // Needed even if the two setters above have laid out already: they do so only on a change,
    // while the badge's count, the page's visibility and m_enlarge can change without them.
    layOut();
    update();
}

void StackView::setAllHidden(bool hidden)
{
    // apply runs this each time, so an unchanged state returns before the icon is built again. The
    // initial false agrees with the icon and name set in the constructor.
    if (hidden == m_allHidden)
        return;
    m_allHidden = hidden;
    const QString text = hidden ? u"Show all"_s : u"Hide all"_s;
    setIcon(m_toggleButton, square(hidden ? RibbonSquare::chevronDown : RibbonSquare::chevronUp, text));
    m_toggleButton->setToolTip(text);
    m_toggleButton->setAccessibleName(text);
}

void StackView::setColorsLook(ColorsLook look)
{
    if (look == m_colorsLook)
        return;
    m_colorsLook = look;
    // Visibility comes before setIcon, whose layOut measures this button only if it is not hidden.
    // When the look turns off no icon is set, and the layOut at the end closes the gap.
    m_colorsButton->setVisible(look != ColorsLook::off);
    if (look != ColorsLook::off) {
        const bool shown = look == ColorsLook::shown;
        setIcon(m_colorsButton, fan(shown));
        m_colorsButton->setToolTip(
            shown ? u"Colors are shown: click to hide them"_s : u"Colors are hidden: click to show them"_s);
        m_colorsButton->setAccessibleDescription(shown ? u"on"_s : u"off"_s);
    }
    layOut();
}

void StackView::setShowsLessonsDot(bool shows)
{
    if (shows == m_showsLessonsDot)
        return;
    m_showsLessonsDot = shows;
    // The dot is only painted, so the description carries the same news to assistive tools.
    m_menuButton->setAccessibleDescription(shows ? u"new lessons"_s : QString());
    update();
}

void StackView::hover(std::optional<QPointF> at, bool holding)
{
    std::optional<Edge> edge;
    const QRectF bounds(rect());
    // The bands count y from the bottom: in a view 400 high, a pointer at y 10 is looked up at
    // 390.
    if (at && m_showsCard)
        edge = StackBands {StackGeometry::upBounds(bounds), m_enlarge}.edge(StackGeometry::up(*at, bounds));
    if (edge != m_hoveredEdge) {
        m_hoveredEdge = edge;
        update();
    }
    bool show;
    // Holding wins over the pointer: the buttons then show wherever it is, as long as the page
    // shows. Without holding, they show when the pointer is inside the page frame, and no pointer
    // means hidden.
    if (!at || holding || !m_showsCard)
        show = m_showsCard && holding;
    else
        show = StackGeometry::pageFrame(bounds, m_enlarge).contains(*at);
    HoverButtons* buttons = m_cardView->hoverButtons();
    // Acts on a change only, so that pointer moves within the page do not start the fade again.
    if (buttons && buttons->shown() != show) {
        buttons->setShown(show);
        buttons->fade();
    }
}

void StackView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF p = event->position();
    const QRectF bounds(rect());
    // The ribbon is asked first. If the window does not take the press, it falls through to the
    // bands, which may still claim it.
    if (StackGeometry::ribbonBand(bounds).contains(p)) {
        m_cardView->dropFocus();
        if (onRibbonPress(event)) {
            event->accept();
            return;
        }
    }
    // Accepted even when nothing flips, so the press does not travel on to the parent window.
    event->accept();
    if (!m_showsCard)
        return;
    const auto edge
        = StackBands {StackGeometry::upBounds(bounds), m_enlarge}.edge(StackGeometry::up(p, bounds));
    if (!edge)
        return;
    // Left and top go back, right and bottom go forward; paintEvent picks its arrow by the same
    // split.
    flip(*edge == Edge::left || *edge == Edge::top ? Direction::previous : Direction::next);
}

void StackView::flip(Direction direction)
{
    // Focus is dropped before the command goes out, while the page still has the old card.
    m_cardView->dropFocus();
    m_hooks.send(commands::FlipStack {direction});
}

void StackView::popUpMenu()
{
    // This hook gets no default in the constructor, so both a missing hook and a null menu end
    // here.
    QMenu* menu = m_hooks.menu ? m_hooks.menu() : nullptr;
    if (!menu)
        return;
    // A new menu for every press: it goes once it has closed (its action, queued, runs later).
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    ClosingPress::install(menu, m_menuButton);
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 4)));
}

void StackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF b(rect());
    const double w = m_cardEditing ? 2 : 1;
    // Half the line width is added to the margin of 3, so a line centred on this outline keeps its
    // outer edge in place: the inset is 3.5 for width 1 and 4 for width 2.
    const QRectF outline = b.adjusted(0.5 * w + 3, 0.5 * w + 3, -(0.5 * w + 3), -(0.5 * w + 3));
    QPainterPath clip;
    clip.addRoundedRect(outline, 10, 10);

    painter.save();
    // The fills are plain rectangles; the clip gives them the round corners, and restore lifts it
    // again.
    painter.setClipPath(clip);
    painter.fillRect(b, Palette::paper());
    painter.fillRect(StackGeometry::ribbonBand(b), Palette::ribbon());
    CardShape::paintSheen(painter, b);
    painter.restore();

    if (m_hoveredEdge) {
        // StackBands answers in y-up coordinates, so its rectangle is turned back before painting.
        const QRectF band
            = StackGeometry::down(StackBands {StackGeometry::upBounds(b), m_enlarge}.rect(*m_hoveredEdge), b);
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(band, Palette::shade());
        painter.restore();
        const bool back = *m_hoveredEdge == Edge::left || *m_hoveredEdge == Edge::top;
        QFont arrow;
        arrow.setPixelSize(15);
        arrow.setWeight(QFont::DemiBold);
        painter.setFont(arrow);
        painter.setPen(Palette::inkSoft());
        painter.drawText(band, Qt::AlignCenter, back ? u"\u2039"_s : u"\u203A"_s);
    }

    if (m_showsLessonsDot) {
        const QRect menu = m_menuButton->geometry();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent());
        // QRect's right() is one less than the true edge, hence the + 1. A button at x 100, 20
        // wide, gives 119 + 1 - 4 = 116, so the dot reaches from 116 to 122, across the corner.
        painter.drawEllipse(QRectF(menu.right() + 1 - 4, menu.top() - 2, 6, 6));
    }

    // Drawn last and without the clip, so the fills neither cover nor trim the edge.
    CardShape::strokeEdge(painter, b, w, m_cardEditing);
}

} // namespace pinwick

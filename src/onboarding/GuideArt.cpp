/*
 * Paints the guide's lesson pictures in code, so they can be made at any size and pixel ratio.
 * picture() finds the drawing function for a name and scales the painter, so that scenes are laid
 * out on one fixed plan. Scenes are built back to front from small helpers for the desktop, stack,
 * cards, picker and pointer. Helpers that draw a button give back its box, which lets the scene
 * aim the pointer at it. The settings windows are laid out in their own points and scaled down
 * into the scene.
 */
#include "onboarding/GuideArt.h"

#include "ink/Glyph.h"
#include "ink/GlyphArt.h"
#include "ink/Palette.h"
#include "look/SettingsStyle.h"
#include "platform/Symbols.h"
#include "stack/GripView.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace pinwick::GuideArt {

namespace {

// The coordinate space of every scene. A picture of 1280 by 720 is drawn with a scale of 2, and
// one of other proportions than 16:9 is stretched.
constexpr QSizeF plan {640, 360};

// Sized in pixels, which count as painter units here, so text keeps its proportion to the drawing
// whatever the screen's resolution.
QFont font(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// Removes any transparency, so the desktop and the shadow painted beneath cannot show through.
QColor opaque(QColor c)
{
    c.setAlphaF(1);
    return c;
}

QColor stripe(CardColor color)
{
    return opaque(Palette::CardColors {}[color]);
}

// Covers the whole plan and so has to come first in a scene.
void desktop(QPainter& p)
{
    QLinearGradient sky(0, 0, 0, plan.height());
    sky.setColorAt(0, QColor(126, 160, 170));
    sky.setColorAt(1, QColor(84, 116, 132));
    p.fillRect(QRectF(QPointF(0, 0), plan), sky);
}

// A card's Spread grid, two by two; filled when the card belongs to a set.
void spreadGrid(QPainter& p, const QRectF& r, bool filled, const QColor& ink)
{
    Symbols::draw(
        p, filled ? u"square.grid.2x2.fill" : u"square.grid.2x2", r, ink, Symbols::Weight::semibold);
}

// Draws only a faint copy of the shape, two units lower. It must come before the body, which then
// covers all but the lower rim.
void shadowed(QPainter& p, const QRectF& r, qreal radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(r.translated(0, 2), radius, radius);
    p.restore();
}

// The buttons a card shows while the pointer is over it, in their row at its top right: Enlarge,
// the Spread grid (hollow: not in the set), back to the stack, and Delete. Gives the grid's box.
QRectF hoverButtons(QPainter& p, const QRectF& r)
{
    constexpr qreal side = 12;
    constexpr qreal spacing = 6;
    const QStringList symbols {u"arrow.up.left.and.arrow.down.right"_s, u"square.grid.2x2"_s,
        Glyphs::symbolName(Glyph::returnToStack), u"trash"_s};
    // The row is placed by its right end: 10 of margin, four boxes of 12 and three gaps of 6 put
    // its start 76 left of the card's edge. For a card ending at 605 the first box starts at 529
    // and the grid at 547.
    qreal x = r.right() - 10 - symbols.size() * side - (symbols.size() - 1) * spacing;
    QRectF grid;
    for (const QString& name : symbols) {
        const QRectF box(x, r.y() + 10, side, side);
        Symbols::draw(p, name, box, Palette::inkSoft(), Symbols::Weight::semibold);
        // The grid is found by its symbol name. If the name in the list changed without this one,
        // the result would be an empty box and the pointer would miss.
        if (name == u"square.grid.2x2"_s)
            grid = box;
        x += side + spacing;
    }
    return grid;
}

// A hovered card ignores inSet, since its button row draws the hollow grid in any case.
struct CardLook {
    bool inSet = false;
    bool hovered = false; // shows its hover buttons
};

// Gives the box of the card's Spread grid.
QRectF card(QPainter& p, const QRectF& r, const QString& title, CardColor color, CardLook look)
{
    shadowed(p, r, 8);
    p.save();
    p.setPen(QPen(Palette::line(), 1));
    p.setBrush(opaque(Palette::paper()));
    p.drawRoundedRect(r, 8, 8);
    // The clip gives the square-cornered stripe the card's rounded corners. It is switched off
    // again before the title and lines are drawn.
    QPainterPath clip;
    clip.addRoundedRect(r, 8, 8);
    p.setClipPath(clip);
    p.fillRect(QRectF(r.x(), r.y(), 5, r.height()), stripe(color));
    p.setClipping(false);
    p.setPen(Palette::ink());
    p.setFont(font(12, QFont::DemiBold));
    // Hovered, the title ends 82 from the right edge, 6 short of the button row. Otherwise it
    // stops where the lone grid begins. The 12, 6 and 4 repeat the sizes and the number of symbols
    // in hoverButtons() and must change with them.
    const qreal titleEnd = look.hovered ? r.right() - 10 - 4 * 12 - 3 * 6 - 6 : r.right() - 24;
    p.drawText(QRectF(r.x() + 12, r.y() + 10, titleEnd - r.x() - 12, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(p.font()).elidedText(title, Qt::ElideRight, titleEnd - r.x() - 12));
    p.setPen(QPen(Palette::inkFaint(), 2, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 2; ++line) {
        const qreal y = r.y() + 40 + line * 12;
        // Lines that would come within 8 of the bottom are left out, so a low card shows fewer of
        // them.
        if (y > r.bottom() - 8)
            break;
        p.drawLine(QPointF(r.x() + 14, y), QPointF(r.right() - (line ? 40 : 18), y));
    }
    p.restore();
    // Comes after restore(), so the buttons start from the painter state the caller had.
    if (look.hovered)
        return hoverButtons(p, r);
    const QRectF grid(r.right() - 24, r.y() + 10, 14, 14);
    spreadGrid(p, grid, look.inSet, look.inSet ? Palette::accent() : Palette::inkSoft());
    return grid;
}

struct StackLook {
    QString title;
    int count = 1;
    bool setOut = false; // Spread reads "Gather cards", tinted
};

// The stack: a ribbon with New and Hide all at the left, Spread, the colours, the count and the menu at
// the right, over the page of its top card. Gives the Spread button's frame.
QRectF stack(QPainter& p, const QRectF& r, const StackLook& look)
{
    shadowed(p, r, 10);
    p.save();
    QPainterPath outline;
    outline.addRoundedRect(r, 10, 10);
    // Clipped so that the ribbon's upper corners follow the rounded outline. The clip must be off
    // before the outline is drawn, because half of the pen's width lies outside it.
    p.setClipPath(outline);
    p.fillRect(r, opaque(Palette::paper()));
    const QRectF ribbon(r.x(), r.y(), r.width(), 30);
    p.fillRect(ribbon, Palette::ribbonSolid());
    p.setClipping(false);
    p.setPen(QPen(Palette::line(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);

    // New and Hide all: a plus and a chevron, each in a small rounded square.
    const QColor ink = Palette::ribbonInk();
    p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF plusBox(r.x() + 9, r.y() + 10, 10, 10);
    const QRectF chevronBox(r.x() + 25, r.y() + 10, 10, 10);
    p.drawRoundedRect(plusBox, 2.5, 2.5);
    p.drawRoundedRect(chevronBox, 2.5, 2.5);
    const QPointF plus = plusBox.center();
    p.drawLine(plus - QPointF(2.6, 0), plus + QPointF(2.6, 0));
    p.drawLine(plus - QPointF(0, 2.6), plus + QPointF(0, 2.6));
    const QPointF chevron = chevronBox.center();
    // y grows downwards, so the middle point at -1.2 makes the chevron point up.
    p.drawPolyline(
        QPolygonF {chevron + QPointF(-2.4, 1.2), chevron + QPointF(0, -1.2), chevron + QPointF(2.4, 1.2)});

    // The controls on the right are placed from the frame's right edge: the menu starts 20 in, the
    // count 44, the colours 66 and Spread 86. Widening one means moving those to its left.
    const QRectF menu(r.right() - 20, r.y() + 5, 14, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int dot = -1; dot <= 1; ++dot)
        p.drawEllipse(QPointF(menu.center().x() + dot * 3.6, menu.center().y()), 1.1, 1.1);
    const QRectF badge(r.right() - 44, r.y() + 8, 22, 14);
    p.setBrush(opaque(Palette::paper()));
    p.drawRoundedRect(badge, 7, 7);
    p.setPen(ink);
    p.setFont(font(10, QFont::Bold));
    p.drawText(badge, Qt::AlignCenter, QString::number(look.count));

    // The colours button: the swatch fan in the card colours, as they show.
    const QRectF colors(r.right() - 66, r.y() + 6, 18, 18);
    const QImage fan = SwatchFan::image(true, 4);
    // Uses the size without the image's own pixel ratio and fits it into 13 by 13 with its
    // proportions kept: a fan of 26 by 20 becomes 13 by 10. Half that size is then taken from the
    // centre to place it.
    const QSizeF fanSize = fan.deviceIndependentSize().scaled(QSizeF(13, 13), Qt::KeepAspectRatio);
    p.drawImage(QRectF(colors.center() - QPointF(fanSize.width(), fanSize.height()) / 2, fanSize), fan);

    // The box given back is the full 18 by 18 button; the glyph is drawn 2.5 inside it, at 13 by
    // 13.
    const QRectF spread(r.right() - 86, r.y() + 6, 18, 18);
    Symbols::draw(
        p, u"square.grid.2x2", spread.adjusted(2.5, 2.5, -2.5, -2.5), look.setOut ? Palette::accent() : ink);

    p.setPen(Palette::ink());
    p.setFont(font(13, QFont::DemiBold));
    p.drawText(
        QRectF(r.x() + 12, r.y() + 38, r.width() - 24, 20), Qt::AlignLeft | Qt::AlignVCenter, look.title);
    p.setPen(QPen(Palette::inkFaint(), 2, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 3; ++line) {
        // In a frame 110 high the lines lie at 68, 80 and 92, all above the limit of 102, so all
        // three show. The last is shorter, like the end of a paragraph.
        const qreal y = r.y() + 68 + line * 12;
        if (y > r.bottom() - 8)
            break;
        p.drawLine(QPointF(r.x() + 12, y), QPointF(r.right() - (line == 2 ? 50 : 14), y));
    }
    p.restore();
    return spread;
}

void pointer(QPainter& p, const QPointF& tip)
{
    // The outline starts at the tip, so callers pass the very point to be shown as pointed at. The
    // body extends 20 below it and 12.5 to the right.
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 17));
    arrow.lineTo(tip + QPointF(4.5, 13));
    arrow.lineTo(tip + QPointF(8, 20));
    arrow.lineTo(tip + QPointF(10.5, 19));
    arrow.lineTo(tip + QPointF(7, 12));
    arrow.lineTo(tip + QPointF(12.5, 12));
    arrow.closeSubpath();
    p.save();
    p.setPen(QPen(Qt::white, 1.4));
    p.setBrush(Qt::black);
    p.drawPath(arrow);
    p.restore();
}

void clickRing(QPainter& p, const QPointF& at)
{
    // The outer ring is fainter, so the pair seems to fade outwards. Callers draw the pointer
    // afterwards so that it lies over the rings.
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, 220), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 14, 14);
    p.setPen(QPen(QColor(255, 255, 255, 120), 2));
    p.drawEllipse(at, 20, 20);
    p.restore();
}

void tooltip(QPainter& p, const QPointF& at, const QString& text)
{
    p.save();
    // Set before measuring, since the metrics are taken from the painter's font. The added 16
    // leaves 8 on each side of the text.
    p.setFont(font(12));
    const qreal w = QFontMetricsF(p.font()).horizontalAdvance(text) + 16;
    const QRectF box(at.x(), at.y(), w, 22);
    shadowed(p, box, 4);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(QColor(252, 252, 250));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(Palette::ink());
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

// Centred on the plan: 255 + 65 = 320 and 125 + 55 = 180, half of 640 and of 360.
const QRectF stackFrame(255, 125, 130, 110);

struct PlanCard {
    QString title;
    QRectF frame;
    CardColor color;
};

QList<PlanCard> videoPlan()
{
    // One card towards each corner, 95 from the sides and 40 from the top and bottom, which leaves
    // the middle free for the stack.
    return {
        {QStringLiteral("Hook"), QRectF(95, 40, 130, 80), CardColor::clay},
        {QStringLiteral("The story"), QRectF(415, 40, 130, 80), CardColor::teal},
        {QStringLiteral("Demo"), QRectF(95, 240, 130, 80), CardColor::olive},
        {QStringLiteral("Call to action"), QRectF(415, 240, 130, 80), CardColor::plum},
    };
}

void planOut(QPainter& p)
{
    for (const PlanCard& c : videoPlan())
        card(p, c.frame, c.title, c.color, {.inSet = true});
}

// The spread picker at its own size, in the standard five-by-four grid with the stack in its usual
// cell: four cells around it picked, the stack's cell counting them, and the launch button.
void picker(QPainter& p, const QPointF& at, const QPointF& arrowTip)
{
    namespace S = Palette::Settings;
    // Sized to the grid inside: five columns end at 12 + 4 * 49 + 44 = 252 and four rows at 12 + 3
    // * 37 + 32 = 155. That leaves a margin of 12 at the right and room for the launch button
    // below.
    const QRectF box(at, QSizeF(264, 195));
    p.save();
    QPainterPath edge;
    edge.addRoundedRect(box, 8, 8);
    QPainterPath arrow;
    arrow.moveTo(arrowTip);
    // The base reaches half a unit into the box, so that uniting the two shapes leaves no seam
    // between arrow and box.
    arrow.lineTo(arrowTip + QPointF(9, box.top() - arrowTip.y() + 0.5));
    arrow.lineTo(arrowTip + QPointF(-9, box.top() - arrowTip.y() + 0.5));
    arrow.closeSubpath();
    edge = edge.united(arrow);
    // The same outline painted 3 lower serves as the shadow. The shift is undone before the picker
    // itself is drawn.
    p.translate(0, 3);
    p.fillPath(edge, QColor(0, 0, 0, 30));
    p.translate(0, -3);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(S::canvas());
    p.drawPath(edge);

    const auto cell = [&](int slot) {
        // Slots count along the rows: slot 7 is column 2 of row 1, which puts it 110 right of and
        // 49 below the picker's corner.
        return QRectF(at.x() + (slot % 5) * 49 + 12, at.y() + (slot / 5) * 37 + 12, 44, 32);
    };
    constexpr int stackSlot = 7;
    // The cells above, left, right and below slot 7: 7 - 5, 7 - 1, 7 + 1 and 7 + 5. The "4" in the
    // badge and in the button's title are written out and have to agree with this list.
    const QList<int> picked {2, 6, 8, 12};
    p.setPen(Qt::NoPen);
    for (int slot = 0; slot < 20; ++slot) {
        const QRectF r = cell(slot);
        if (slot == stackSlot) {
            p.fillRect(r, S::inverse());
            Symbols::draw(p, u"rectangle.stack", QRectF(r.center() - QPointF(6, 6), QSizeF(12, 12)),
                S::inkInverse(), Symbols::Weight::semibold);
        } else if (picked.contains(slot)) {
            p.fillRect(r, S::accent());
        } else {
            p.fillRect(r, S::canvas());
            p.setPen(QPen(QColor(127, 138, 133), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            // Reset for what follows: the last slot is an open one, and without this the badge
            // would get a grey outline.
            p.setPen(Qt::NoPen);
        }
    }
    // The count over the stack cell's top right corner.
    const QRectF stackCell = cell(stackSlot);
    // Hangs over the corner by 6 to the right and 6 upwards.
    const QRectF badge(stackCell.right() + 6 - 15, stackCell.top() - 6, 15, 15);
    p.setBrush(S::accent());
    p.drawRoundedRect(badge, 7.5, 7.5);
    p.setPen(S::inkInverse());
    p.setFont(font(10, QFont::Bold));
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("4"));

    const QString title = QStringLiteral("Spread 4");
    p.setFont(font(12, QFont::DemiBold));
    const QFontMetricsF metrics(p.font());
    const qreal width = std::ceil(metrics.horizontalAdvance(title)) + 24;
    const qreal height = std::ceil(metrics.height()) + 6;
    // Aligned by its right edge with the last column at 252, so a longer title makes it grow to
    // the left.
    const QRectF button(at.x() + 252 - width, at.y() + 163, width, height);
    p.setPen(Qt::NoPen);
    p.setBrush(S::inverse());
    p.drawRoundedRect(button, 6, 6);
    p.setPen(S::inkInverse());
    p.drawText(button, Qt::AlignCenter, title);
    p.restore();
    pointer(p, button.center() + QPointF(10, 3));
}

void drawSpread(QPainter& p)
{
    desktop(p);
    // While its picker is open the Spread button shows as it was: a plain glyph.
    const QRectF spread = stack(p, QRectF(100, 28, 300, 210), {QStringLiteral("Ideas"), 1, false});
    // The Spread button ends at y 52 with its centre at x 323, so the arrow's tip is at (323, 56)
    // and the picker's corner at (253, 65). The picker is drawn second because it covers part of
    // the stack.
    const QPointF tip(spread.center().x(), spread.bottom() + 4);
    picker(p, QPointF(tip.x() - 70, tip.y() + 9), tip);
}

void drawBrainstorm(QPainter& p, bool clicking)
{
    desktop(p);
    planOut(p);
    // The set is out: Spread gathers it.
    const QRectF spread = stack(p, stackFrame, {QStringLiteral("Title ideas"), 1, true});
    // Both pictures share one scene, so going from one to the other adds the click without moving
    // anything else.
    if (clicking) {
        clickRing(p, spread.center());
        pointer(p, spread.center());
    }
}

void drawGather(QPainter& p)
{
    desktop(p);
    // The four cards of the plan are no longer on the desktop, so the count goes from 1 to 5.
    stack(p, stackFrame, {QStringLiteral("Title ideas"), 5, false});
}

void drawAddToSet(QPainter& p)
{
    desktop(p);
    planOut(p);
    stack(p, stackFrame, {QStringLiteral("Title ideas"), 1, true});
    // Fits between the two right-hand cards of the plan, which end at y 120 and begin at 240, with
    // 20 to spare above and below.
    const QRectF fresh(430, 140, 175, 80);
    const QPointF grid
        = card(p, fresh, QStringLiteral("B-roll ideas"), CardColor::amber, {.hovered = true}).center();
    pointer(p, grid);
    // Starts 24 below the pointer's tip, just clear of the pointer, which is 20 high.
    tooltip(p, grid + QPointF(-40, 24), QStringLiteral("Add to set"));
}

// The windows of the settings look below are drawn in their own points, as they are laid out, then
// scaled into the picture.
namespace S = Palette::Settings;
using SettingsStyle::TextRole;
using SettingsStyle::Tone;

constexpr qreal titleBar = 22;

enum class ManageTick { none, mixed, all };

// A window's frame and title bar; leaves the painter at the window's content, in its own points.
void windowAt(QPainter& p, const QPointF& at, qreal scale, const QSizeF& content, const QString& title)
{
    // The new origin and scale outlast the call, so the caller has to save() before it and
    // restore() once the content is drawn.
    p.translate(at);
    p.scale(scale, scale);
    const QRectF frame(0, 0, content.width(), content.height() + titleBar);
    shadowed(p, frame.adjusted(-1, -1, 1, 2), 4);
    QLinearGradient bar(0, 0, 0, titleBar);
    bar.setColorAt(0, QColor(236, 236, 233));
    bar.setColorAt(1, QColor(218, 218, 214));
    p.fillRect(QRectF(0, 0, frame.width(), titleBar), bar);
    p.setPen(QColor(60, 60, 58));
    p.setFont(font(12, QFont::DemiBold));
    p.drawText(QRectF(0, 0, frame.width(), titleBar), Qt::AlignCenter, title);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(Qt::NoBrush);
    // Half a unit outside the frame, so the one-unit line surrounds the window and takes nothing
    // from its content.
    p.drawRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.translate(0, titleBar);
    p.fillRect(QRectF(QPointF(0, 0), content), S::canvas());
}

void text(QPainter& p, const QRectF& r, TextRole role, Tone tone, const QString& words,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Font and pen are left set for whatever is drawn next, so code that draws text or lines
    // without this helper must set its own.
    p.setFont(SettingsStyle::font(role));
    p.setPen(SettingsStyle::color(tone));
    p.drawText(r, align, words);
}

// The square tick box: open, ticked or (for the select-all row) mixed.
void tickBox(QPainter& p, const QPointF& at, ManageTick tick)
{
    const QRectF r(at, QSizeF(16, 16));
    if (tick == ManageTick::none) {
        p.fillRect(r, S::surface());
        p.setPen(QPen(S::ink(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    // Both ticked states share the filled box and differ only in the mark: a level dash for mixed,
    // a check for all.
    p.fillRect(r, S::inverse());
    p.setPen(QPen(S::inkInverse(), 1.8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const qreal mid = r.center().y();
    if (tick == ManageTick::mixed)
        p.drawLine(QPointF(r.left() + 4, mid), QPointF(r.right() - 4, mid));
    else
        p.drawPolyline(QPolygonF {
            QPointF(r.left() + 4, mid), QPointF(r.left() + 7, mid + 3), QPointF(r.right() - 4, mid - 3.5)});
}

// A button of the settings look: framed in ink on the canvas, or the primary one filled with ink.
QRectF settingsButton(QPainter& p, qreal right, qreal centreY, const QString& title, bool primary = false)
{
    const QFont f = SettingsStyle::font(TextRole::body);
    // The width follows from the title, so a button is placed by its right edge. Callers build a
    // row from right to left, using the left edge of each box they get back.
    const qreal width = std::ceil(QFontMetricsF(f).horizontalAdvance(title)) + 24;
    const QRectF r(right - width, centreY - 13, width, 26);
    p.fillRect(r, primary ? S::inverse() : S::canvas());
    if (!primary) {
        p.setPen(QPen(S::ink(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.setFont(f);
    p.setPen(primary ? S::inkInverse() : S::ink());
    p.drawText(r, Qt::AlignCenter, title);
    return r;
}

// Both settings windows take their rows from this list, and its size also gives the number
// selected and the height of the order list. The titles match the cards of videoPlan().
const QStringList planTitles {QStringLiteral("Hook"), QStringLiteral("The story"), QStringLiteral("Demo"),
    QStringLiteral("Call to action")};

constexpr QSizeF manageSize {640, 350};

// Manage Cards showing Current, the sample plan ticked below the stack's card: the places sidebar,
// the select-all row, the card rows and the buttons under the list. Gives the Archive button, in
// the window's own points.
QRectF manageCards(QPainter& p)
{
    const qreal sidebar = 168;
    p.fillRect(QRectF(0, 0, sidebar, manageSize.height()), S::inverse());
    // The 5 stands for the stack's own card and the four of the plan, the same five rows that are
    // listed at the right.
    const QList<std::pair<QString, int>> places {
        {QStringLiteral("Current"), 5}, {QStringLiteral("Backlog"), 0}, {QStringLiteral("Archive"), 0}};
    for (int i = 0; i < places.size(); ++i) {
        const QRectF row(0, 52 + i * 32, sidebar, 32);
        const bool chosen = i == 0;
        if (chosen)
            p.fillRect(row, S::canvas());
        text(p, row.adjusted(16, 0, 0, 0), chosen ? TextRole::term : TextRole::label,
            chosen ? Tone::ink : Tone::inverseMuted, places[i].first);
        text(p, row.adjusted(0, 0, -16, 0), TextRole::caption, chosen ? Tone::muted : Tone::inverseMuted,
            QString::number(places[i].second), Qt::AlignRight | Qt::AlignVCenter);
    }

    const qreal left = sidebar + 16;
    const qreal right = manageSize.width();
    text(p, QRectF(left, 24, 300, 24), TextRole::heading, Tone::ink, QStringLiteral("Current"));
    const auto rule
        = [&](qreal y, const QColor& color) { p.fillRect(QRectF(sidebar, y, right - sidebar, 1), color); };
    rule(60, S::wash());
    const QStringList titles = QStringList {QStringLiteral("Title ideas")} + planTitles;
    const int ticked = int(planTitles.size());
    // Mixed, because four of the five rows are ticked.
    tickBox(p, QPointF(left, 71), ManageTick::mixed);
    p.setFont(SettingsStyle::font(TextRole::caption));
    // Measured in the caption font, so that the number selected follows 10 after the words however
    // wide they turn out.
    const qreal selectAll = QFontMetricsF(p.font()).horizontalAdvance(QStringLiteral("Select all"));
    text(p, QRectF(left + 26, 61, 200, 36), TextRole::caption, Tone::ink, QStringLiteral("Select all"));
    text(p, QRectF(left + 26 + selectAll + 10, 61, 200, 36), TextRole::caption, Tone::muted,
        QStringLiteral("%1 selected").arg(ticked));
    rule(97, S::ink());
    for (int i = 0; i < titles.size(); ++i) {
        const QRectF row(sidebar, 98 + i * 36, right - sidebar, 36);
        // The first row is the stack's own card, which stays unticked; the rows from the plan
        // follow it.
        const bool on = i > 0;
        if (on)
            p.fillRect(row, S::wash());
        p.fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1), S::wash());
        tickBox(p, QPointF(left, row.top() + 10), on ? ManageTick::all : ManageTick::none);
        text(p, QRectF(left + 26, row.top() + 8, 300, 20), TextRole::label, Tone::ink, titles[i]);
        Symbols::draw(p, u"chevron.right", QRectF(row.right() - 32 + 5, row.top() + 13, 10, 10),
            S::inkDisabled(), Symbols::Weight::semibold);
    }
    rule(manageSize.height() - 49, S::wash());
    // The buttons' centre line, 24 above the bottom edge. From here the row is laid out leftwards,
    // with a thin divider in the middle of the 18 wide gap beside Make Document.
    const qreal buttons = manageSize.height() - 24;
    const QRectF make = settingsButton(p, right - 16, buttons, QString::fromUtf16(u"Make Document\u2026"));
    p.fillRect(QRectF(make.left() - 9, buttons - 10, 1, 20), S::wash());
    const QRectF trash = settingsButton(p, make.left() - 18, buttons, QStringLiteral("Delete"));
    const QRectF archive = settingsButton(p, trash.left() - 12, buttons, QStringLiteral("Archive"));
    settingsButton(p, archive.left() - 12, buttons, QStringLiteral("Backlog"));
    return archive;
}

void drawArchive(QPainter& p)
{
    desktop(p);
    const QPointF at(32, 14);
    // At 0.9 the window is 576 wide, which leaves 32 on either side of the plan. With its title
    // bar it is about 335 high and ends at 349 of 360.
    const qreal scale = 0.9;
    p.save();
    windowAt(p, at, scale, manageSize, QStringLiteral("Manage Cards"));
    const QRectF archive = manageCards(p);
    p.restore();
    // The button's box is in the window's content points, so the title bar's height is added, the
    // sum scaled and the window's position added last. The painter is restored by then, which
    // keeps the pointer at its normal size.
    pointer(p, at + (archive.center() + QPointF(8, titleBar + 2)) * scale);
}

// The order sheet of Make Document: its title, the order of the cards with their grips, the
// archive box and the buttons.
void orderSheet(QPainter& p)
{
    // With 24 on both sides of the 408 wide column, this fills the 456 of sheetSize exactly.
    const qreal left = 24;
    const qreal width = 408;
    text(p, QRectF(left, 24, width, 24), TextRole::heading, Tone::ink, QStringLiteral("Make Document"));
    text(p, QRectF(left, 64, width, 20), TextRole::label, Tone::ink, QStringLiteral("Title"));
    const QRectF field(left, 90, width, 26);
    p.fillRect(field, S::surface());
    p.setPen(QPen(S::ink(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(field.adjusted(0.5, 0.5, -0.5, -0.5));
    text(p, field.adjusted(6, 0, -6, 0), TextRole::body, Tone::ink, QStringLiteral("Video script"));
    text(p, QRectF(left, 132, width, 20), TextRole::label, Tone::ink, QStringLiteral("Order"));
    text(p, QRectF(left, 154, width, 20), TextRole::caption, Tone::muted,
        QString::fromUtf16(u"Drag a card by its grip, or select it and press Alt+\u2191 or Alt+\u2193."));
    // Four rows of 24 and one unit of border at top and bottom make 98, so the list ends at 279.
    // The archive box and the buttons are placed from that edge and move along when a title is
    // added.
    const QRectF well(left, 181, width, planTitles.size() * 24 + 2);
    p.fillRect(well, Qt::white);
    for (int i = 0; i < planTitles.size(); ++i) {
        const QRectF row(well.left() + 1, well.top() + 1 + i * 24, well.width() - 2, 24);
        // Only the first row is tinted, to show it as the selected one.
        if (i == 0)
            p.fillRect(row, S::wash());
        // The text stops 34 short of the row's end, which leaves room for the grip.
        text(p, row.adjusted(8, 0, -34, 0), TextRole::body, Tone::ink, planTitles[i]);
        GripView::draw(p, GripView::rect(row), QColor(86, 98, 94));
    }
    p.setPen(QPen(QColor(127, 138, 133), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(well.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF box(left, well.bottom() + 19, 14, 14);
    p.fillRect(box, S::surface());
    p.setPen(QPen(S::ink(), 1));
    p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    text(p, QRectF(box.right() + 10, box.top() - 4, 300, 22), TextRole::body, Tone::ink,
        QStringLiteral("Archive these cards afterwards"));
    const qreal buttons = well.bottom() + 82;
    const QRectF save = settingsButton(p, left + width, buttons, QString::fromUtf16(u"Save\u2026"), true);
    settingsButton(p, save.left() - 8, buttons, QStringLiteral("Cancel"));
}

constexpr QSizeF sheetSize {456, 398};

void drawDocument(QPainter& p)
{
    desktop(p);
    // At 0.8 the window is 512 wide, with 64 left on either side.
    const qreal scale = 0.8;
    const QPointF at(64, 4);
    p.save();
    windowAt(p, at, scale, manageSize, QStringLiteral("Manage Cards"));
    manageCards(p);
    p.restore();
    // The sheet stands over the middle of the window, just under its title bar.
    p.save();
    // The painter was restored first, otherwise the sheet would be scaled twice, to 0.64. The
    // sheet is shifted by (640 - 456) / 2 * 0.8 = 73.6 to stand in the middle. It reaches y 354,
    // below the window behind it but still inside the plan.
    windowAt(p, at + QPointF((manageSize.width() - sheetSize.width()) / 2 * scale, 14), scale, sheetSize,
        QStringLiteral("Make Document"));
    orderSheet(p);
    p.restore();
}

std::function<void(QPainter&)> painter(const QString& name)
{
    if (name == QLatin1String("Lesson-spread"))
        return drawSpread;
    if (name == QLatin1String("Lesson-brainstorm"))
        return [](QPainter& p) { drawBrainstorm(p, false); };
    if (name == QLatin1String("Lesson-gather-click"))
        return [](QPainter& p) { drawBrainstorm(p, true); };
    if (name == QLatin1String("Lesson-gather"))
        return drawGather;
    if (name == QLatin1String("Lesson-add-to-set"))
        return drawAddToSet;
    if (name == QLatin1String("Lesson-archive"))
        return drawArchive;
    if (name == QLatin1String("Lesson-document"))
        return drawDocument;
    // An unknown name gives an empty function, which picture() tests before it draws.
    return {};
}

} // namespace

QStringList names()
{
    // Must list the same names that painter() compares with; a name found only here would give a
    // null image.
    return {QStringLiteral("Lesson-spread"), QStringLiteral("Lesson-brainstorm"),
        QStringLiteral("Lesson-gather-click"), QStringLiteral("Lesson-gather"),
        QStringLiteral("Lesson-add-to-set"), QStringLiteral("Lesson-archive"),
        QStringLiteral("Lesson-document")};
}

QImage picture(const QString& name, QSize size, qreal devicePixelRatio)
{
    const auto draw = painter(name);
    // An unknown name or a size without area gives a null image.
    if (!draw || size.isEmpty())
        return {};
    // The image has size times ratio pixels, but the painter works in the units of size: 320 by
    // 180 at ratio 2 gives 640 by 360 pixels and a scale of 0.5 from the plan.
    QImage image((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new image holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size.width() / plan.width(), size.height() / plan.height());
    draw(p);
    return image;
}

} // namespace pinwick::GuideArt

#include "onboarding/GuideArt.h"

#include "ink/Palette.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace pinwick::GuideArt {

namespace {

constexpr QSizeF plan {640, 360};

QFont font(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QColor opaque(QColor c)
{
    c.setAlphaF(1);
    return c;
}

QColor stripe(CardColor color)
{
    return opaque(Palette::CardColors {}[color]);
}

void desktop(QPainter& p)
{
    QLinearGradient sky(0, 0, 0, plan.height());
    sky.setColorAt(0, QColor(126, 160, 170));
    sky.setColorAt(1, QColor(84, 116, 132));
    p.fillRect(QRectF(QPointF(0, 0), plan), sky);
}

// The little three-by-three Spread grid of a card; filled when the card belongs to a set.
void spreadGrid(QPainter& p, const QRectF& r, bool filled, const QColor& ink)
{
    const qreal cell = r.width() / 3;
    p.save();
    p.setPen(QPen(ink, 1));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QRectF c(r.x() + column * cell + 0.75, r.y() + row * cell + 0.75, cell - 1.5, cell - 1.5);
            p.setBrush(filled ? ink : QColor(Qt::transparent));
            p.drawRoundedRect(c, 0.8, 0.8);
        }
    p.restore();
}

void shadowed(QPainter& p, const QRectF& r, qreal radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(r.translated(0, 2), radius, radius);
    p.restore();
}

void card(QPainter& p, const QRectF& r, const QString& title, CardColor color, bool inSet)
{
    shadowed(p, r, 8);
    p.save();
    p.setPen(QPen(Palette::line(), 1));
    p.setBrush(opaque(Palette::paper()));
    p.drawRoundedRect(r, 8, 8);
    QPainterPath clip;
    clip.addRoundedRect(r, 8, 8);
    p.setClipPath(clip);
    p.fillRect(QRectF(r.x(), r.y(), 5, r.height()), stripe(color));
    p.setClipping(false);
    p.setPen(Palette::ink());
    p.setFont(font(12, QFont::DemiBold));
    p.drawText(QRectF(r.x() + 12, r.y() + 10, r.width() - 36, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setPen(QPen(Palette::inkFaint(), 2, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 2; ++line) {
        const qreal y = r.y() + 40 + line * 12;
        if (y > r.bottom() - 8)
            break;
        p.drawLine(QPointF(r.x() + 14, y), QPointF(r.right() - (line ? 40 : 18), y));
    }
    p.restore();
    spreadGrid(p, QRectF(r.right() - 22, r.y() + 11, 12, 12), inSet, Palette::inkSoft());
}

struct StackLook {
    QString title;
    int count = 1;
    bool spreadLit = false; // the Spread button pressed
};

// The stack: a ribbon with the Spread button, + and the count badge, over the page of its top card.
QRectF stack(QPainter& p, const QRectF& r, const StackLook& look)
{
    shadowed(p, r, 10);
    p.save();
    QPainterPath outline;
    outline.addRoundedRect(r, 10, 10);
    p.setClipPath(outline);
    p.fillRect(r, opaque(Palette::paper()));
    const QRectF ribbon(r.x(), r.y(), r.width(), 30);
    p.fillRect(ribbon, Palette::ribbonSolid());
    p.setClipping(false);
    p.setPen(QPen(Palette::line(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);

    const QRectF spread(r.x() + 8, r.y() + 5, 20, 20);
    if (look.spreadLit) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::accent());
        p.drawRoundedRect(spread.adjusted(-2, -2, 2, 2), 5, 5);
    }
    spreadGrid(
        p, spread.adjusted(4, 4, -4, -4), false, look.spreadLit ? QColor(Qt::white) : Palette::ribbonInk());
    p.setPen(QPen(Palette::ribbonInk(), 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF plus(r.x() + 44, r.y() + 15);
    p.drawLine(plus - QPointF(5, 0), plus + QPointF(5, 0));
    p.drawLine(plus - QPointF(0, 5), plus + QPointF(0, 5));
    const QRectF badge(r.right() - 30, r.y() + 7, 22, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::ribbonInk());
    p.drawRoundedRect(badge, 8, 8);
    p.setPen(Palette::ribbonSolid());
    p.setFont(font(11, QFont::Bold));
    p.drawText(badge, Qt::AlignCenter, QString::number(look.count));

    p.setPen(Palette::ink());
    p.setFont(font(13, QFont::DemiBold));
    p.drawText(
        QRectF(r.x() + 12, r.y() + 38, r.width() - 24, 20), Qt::AlignLeft | Qt::AlignVCenter, look.title);
    p.setPen(QPen(Palette::inkFaint(), 2, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 3; ++line) {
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

const QRectF stackFrame(255, 125, 130, 110);

struct PlanCard {
    QString title;
    QRectF frame;
    CardColor color;
};

QList<PlanCard> videoPlan()
{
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
        card(p, c.frame, c.title, c.color, true);
}

void drawSpread(QPainter& p)
{
    desktop(p);
    const QRectF s(255, 40, 130, 110);
    stack(p, s, {QStringLiteral("Ideas"), 1, true});
    // The picker under the ribbon: cells around the stack's own, four picked.
    const QRectF popover(200, 160, 240, 180);
    shadowed(p, popover, 10);
    p.setPen(QPen(QColor(0, 0, 0, 50), 1));
    p.setBrush(QColor(250, 248, 244));
    p.drawRoundedRect(popover, 10, 10);
    QPainterPath notch;
    notch.moveTo(263, 160);
    notch.lineTo(270, 152);
    notch.lineTo(277, 160);
    p.setPen(Qt::NoPen);
    p.drawPath(notch);
    const int columns = 5;
    const int rows = 3;
    const QSizeF cell(36, 24);
    const QPointF start(
        popover.x() + (popover.width() - columns * (cell.width() + 4)) / 2 + 2, popover.y() + 18);
    const QList<QPoint> picked {{1, 0}, {3, 0}, {1, 2}, {3, 2}};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const QRectF r(start.x() + column * (cell.width() + 4), start.y() + row * (cell.height() + 4),
                cell.width(), cell.height());
            if (row == 1 && column == 2) {
                p.setPen(Qt::NoPen);
                p.setBrush(Palette::ribbonInk());
            } else if (picked.contains(QPoint(column, row))) {
                p.setPen(Qt::NoPen);
                p.setBrush(Palette::accent());
            } else {
                p.setPen(QPen(Palette::inkFaint(), 1));
                p.setBrush(Qt::NoBrush);
            }
            p.drawRoundedRect(r, 4, 4);
        }
    const QRectF button(popover.center().x() - 50, popover.bottom() - 44, 100, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::accent());
    p.drawRoundedRect(button, 8, 8);
    p.setPen(Qt::white);
    p.setFont(font(13, QFont::DemiBold));
    p.drawText(button, Qt::AlignCenter, QStringLiteral("Spread 4"));
    pointer(p, button.center() + QPointF(20, 4));
}

void drawBrainstorm(QPainter& p, bool clicking)
{
    desktop(p);
    planOut(p);
    const QRectF spread = stack(p, stackFrame, {QStringLiteral("Title ideas"), 1, clicking});
    if (clicking) {
        clickRing(p, spread.center());
        pointer(p, spread.center());
    }
}

void drawGather(QPainter& p)
{
    desktop(p);
    stack(p, stackFrame, {QStringLiteral("Title ideas"), 5, false});
}

void drawAddToSet(QPainter& p)
{
    desktop(p);
    planOut(p);
    stack(p, stackFrame, {QStringLiteral("Title ideas"), 1, false});
    const QRectF fresh(455, 140, 130, 80);
    card(p, fresh, QStringLiteral("B-roll ideas"), CardColor::amber, false);
    const QPointF grid(fresh.right() - 16, fresh.y() + 17);
    pointer(p, grid);
    tooltip(p, grid + QPointF(-40, 24), QStringLiteral("Add to set"));
}

// A window of the settings look with a title, for the Manage Cards pictures.
QRectF manageWindow(QPainter& p, const QRectF& r)
{
    shadowed(p, r, 10);
    p.setPen(QPen(QColor(0, 0, 0, 50), 1));
    p.setBrush(QColor(247, 246, 243));
    p.drawRoundedRect(r, 10, 10);
    p.setPen(Palette::ink());
    p.setFont(font(15, QFont::DemiBold));
    p.drawText(QRectF(r.x() + 20, r.y() + 12, 200, 22), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Manage Cards"));
    // Current, Backlog, Archive: Current chosen.
    const QStringList piles {QStringLiteral("Current"), QStringLiteral("Backlog"), QStringLiteral("Archive")};
    p.setFont(font(12, QFont::Medium));
    for (int i = 0; i < piles.size(); ++i) {
        const QRectF segment(r.right() - 20 - (3 - i) * 70, r.y() + 12, 70, 22);
        p.setPen(QPen(Palette::inkFaint(), 1));
        p.setBrush(i == 0 ? Palette::ink() : QColor(Qt::transparent));
        p.drawRect(segment);
        p.setPen(i == 0 ? QColor(Qt::white) : Palette::ink());
        p.drawText(segment, Qt::AlignCenter, piles[i]);
    }
    return r.adjusted(20, 46, -20, -56);
}

void checkbox(QPainter& p, const QRectF& r, bool ticked)
{
    p.save();
    p.setPen(QPen(ticked ? Palette::accent() : Palette::inkFaint(), 1.2));
    p.setBrush(ticked ? Palette::accent() : QColor(Qt::white));
    p.drawRoundedRect(r, 3, 3);
    if (ticked) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(r.x() + 3, r.center().y());
        tick.lineTo(r.x() + r.width() * 0.42, r.bottom() - 3.5);
        tick.lineTo(r.right() - 3, r.y() + 3.5);
        p.drawPath(tick);
    }
    p.restore();
}

void listRows(QPainter& p, const QRectF& list, const QStringList& titles, const QList<bool>& ticked)
{
    p.setPen(QPen(Palette::inkFaint(), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(list, 6, 6);
    const qreal rowHeight = 30;
    p.setFont(font(13));
    for (int i = 0; i < titles.size(); ++i) {
        const QRectF row(list.x(), list.y() + 4 + i * rowHeight, list.width(), rowHeight);
        checkbox(p, QRectF(row.x() + 14, row.center().y() - 7, 14, 14), ticked.value(i));
        p.setPen(Palette::ink());
        p.drawText(row.adjusted(40, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, titles[i]);
        if (i + 1 < titles.size()) {
            p.setPen(QPen(QColor(0, 0, 0, 20), 1));
            p.drawLine(QPointF(row.x() + 40, row.bottom()), QPointF(row.right() - 10, row.bottom()));
        }
    }
}

void pillButton(QPainter& p, const QRectF& r, const QString& title, bool primary)
{
    p.setPen(primary ? Qt::NoPen : QPen(Palette::inkFaint(), 1));
    p.setBrush(primary ? Palette::accent() : QColor(Qt::white));
    p.drawRoundedRect(r, 7, 7);
    p.setPen(primary ? QColor(Qt::white) : Palette::ink());
    p.setFont(font(12, QFont::DemiBold));
    p.drawText(r, Qt::AlignCenter, title);
}

const QStringList planTitles {QStringLiteral("Hook"), QStringLiteral("The story"), QStringLiteral("Demo"),
    QStringLiteral("Call to action")};

void drawArchive(QPainter& p)
{
    desktop(p);
    const QRectF window(90, 20, 460, 320);
    const QRectF list = manageWindow(p, window);
    listRows(
        p, list, QStringList {QStringLiteral("Title ideas")} + planTitles, {false, true, true, true, true});
    const qreal y = window.bottom() - 44;
    pillButton(p, QRectF(window.x() + 20, y, 80, 28), QStringLiteral("Delete"), false);
    const QRectF archive(window.x() + 110, y, 80, 28);
    pillButton(p, archive, QStringLiteral("Archive"), true);
    pillButton(
        p, QRectF(window.right() - 150, y, 130, 28), QString::fromUtf16(u"Make Document\u2026"), false);
    pointer(p, archive.center() + QPointF(8, 2));
}

void drawDocument(QPainter& p)
{
    desktop(p);
    const QRectF window(60, 14, 520, 332);
    const QRectF list = manageWindow(p, window);
    listRows(
        p, list, QStringList {QStringLiteral("Title ideas")} + planTitles, {false, true, true, true, true});
    // The sheet hangs from the window's top over a dimmed list.
    p.fillRect(window.adjusted(1, 44, -1, -1), QColor(0, 0, 0, 50));
    const QRectF sheet(150, 58, 340, 270);
    shadowed(p, sheet, 10);
    p.setPen(QPen(QColor(0, 0, 0, 50), 1));
    p.setBrush(QColor(250, 249, 246));
    p.drawRoundedRect(sheet, 10, 10);
    const QRectF field(sheet.x() + 20, sheet.y() + 18, sheet.width() - 40, 30);
    p.setPen(QPen(Palette::accent(), 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(field, 6, 6);
    p.setPen(Palette::ink());
    p.setFont(font(15, QFont::DemiBold));
    p.drawText(
        field.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Video script"));
    p.setFont(font(13));
    for (int i = 0; i < planTitles.size(); ++i) {
        const QRectF row(sheet.x() + 20, sheet.y() + 62 + i * 34, sheet.width() - 40, 28);
        p.setPen(QPen(QColor(0, 0, 0, 30), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(row, 6, 6);
        p.setPen(Palette::inkSoft());
        p.drawText(QRectF(row.x() + 10, row.y(), 20, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QString::number(i + 1));
        p.setPen(Palette::ink());
        p.drawText(row.adjusted(34, 0, -30, 0), Qt::AlignLeft | Qt::AlignVCenter, planTitles[i]);
        // The grip that orders the rows.
        p.setPen(QPen(Palette::inkFaint(), 1.5, Qt::SolidLine, Qt::RoundCap));
        for (int line = 0; line < 3; ++line) {
            const qreal y = row.center().y() - 4 + line * 4;
            p.drawLine(QPointF(row.right() - 22, y), QPointF(row.right() - 10, y));
        }
    }
    const qreal y = sheet.bottom() - 44;
    pillButton(p, QRectF(sheet.x() + 20, y, 70, 28), QStringLiteral("Word"), true);
    pillButton(p, QRectF(sheet.x() + 96, y, 90, 28), QStringLiteral("Markdown"), false);
    pillButton(p, QRectF(sheet.right() - 100, y, 80, 28), QString::fromUtf16(u"Save\u2026"), true);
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
    return {};
}

} // namespace

QStringList names()
{
    return {QStringLiteral("Lesson-spread"), QStringLiteral("Lesson-brainstorm"),
        QStringLiteral("Lesson-gather-click"), QStringLiteral("Lesson-gather"),
        QStringLiteral("Lesson-add-to-set"), QStringLiteral("Lesson-archive"),
        QStringLiteral("Lesson-document")};
}

QImage picture(const QString& name, QSize size, qreal devicePixelRatio)
{
    const auto draw = painter(name);
    if (!draw || size.isEmpty())
        return {};
    QImage image((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size.width() / plan.width(), size.height() / plan.height());
    draw(p);
    return image;
}

} // namespace pinwick::GuideArt

/*
 * Draws a card preview as a column of rows, with a marker at the left and wrapped text beside it.
 * show() rebuilds the column and hands each clipped line to a PeekText, whose constructor has
 * write() fill a QTextDocument with formatted runs and chip pictures. Size queries and painting
 * then share that document, so each sets the text width it needs first. The widgets made here let
 * mouse events through to whatever lies beneath them.
 */
#include "manage/PeekView.h"

#include "ink/Glyph.h"
#include "ink/Palette.h"
#include "look/SettingsStyle.h"
#include "look/SettingsText.h"
#include "model/ChipSpans.h"
#include "platform/Symbols.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

using SettingsStyle::TextRole;
using SettingsStyle::Tone;

// An empty name tells write() to keep the chip's characters as text instead of drawing a picture.
QString symbolOf(ChipCode code)
{
    // The stack's hide button draws its own mark: the chip stays as written.
    if (code == ChipCode::hide)
        return {};
    return Glyphs::symbolName(Glyphs::forChip(code));
}

// A ticked line's colour wins over the bold one, so bold text in it is still heavier but just as
// faint as the rest.
QTextCharFormat runFormat(const Run& run, bool done)
{
    QTextCharFormat format;
    QFont font = SettingsStyle::font(TextRole::caption);
    const bool bold = run.style.contains(Style::bold);
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    font.setItalic(run.style.contains(Style::italic));
    format.setFont(font);
    QColor color;
    if (done)
        color = Palette::Settings::inkDisabled();
    else if (bold)
        color = Palette::Settings::ink();
    else
        color = SettingsStyle::color(Tone::muted);
    format.setForeground(color);
    return format;
}

// A wrapping, read-only rich line drawn from its own document, inset at its sides like the
// labels around it, so that its text starts where theirs does.
class PeekText final : public QWidget {
public:
    explicit PeekText(const PeekLine& line, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // The default margin would push the text past the inset and add to every row's height.
        m_document.setDocumentMargin(0);
        PeekView::write(line, m_document);
        setAccessibleName(PeekView::spoken(line));
        // Layouts ask for heightForWidth only when the policy says so; without the flag a wrapped
        // line would not get the height it needs.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The given width includes both insets. The floor of 1 matters because a negative text
        // width turns wrapping off, which would report the height of a single line.
        m_document.setTextWidth(std::max(width - 2 * SettingsStyle::inset, 1));
        return int(std::ceil(m_document.size().height()));
    }
    QSize sizeHint() const override
    {
        // A width of -1 lifts the wrapping, so idealWidth measures the unwrapped line. The
        // heightForWidth call below then sets a real width again.
        m_document.setTextWidth(-1);
        const int natural = int(std::ceil(m_document.idealWidth())) + 2 * SettingsStyle::inset;
        return QSize(natural, heightForWidth(width() > 0 ? width() : natural));
    }
    QSize minimumSizeHint() const override { return QSize(20, SettingsStyle::lineHeight(TextRole::caption)); }

    const QTextDocument& document() const { return m_document; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The last size query may have left another width in the document, so it is set again to
        // match the widget being painted.
        m_document.setTextWidth(std::max(width() - 2 * SettingsStyle::inset, 1));
        painter.translate(SettingsStyle::inset, 0);
        m_document.drawContents(&painter);
    }

private:
    // Mutable because the const size queries have to set the text width to measure.
    mutable QTextDocument m_document;
};

// The small square of a checkbox line.
class PeekBox final : public QWidget {
public:
    explicit PeekBox(bool done, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_done(done)
    {
        // As wide as the text markers, so that the text after a box lines up with the text after a
        // number or bullet.
        setFixedSize(PeekView::markerWidth, SettingsStyle::lineHeight(TextRole::caption));
        setAccessibleName(done ? u"ticked"_s : u"not ticked"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Where the text of a number marker starts: labels keep their side inset.
        const QRectF square(SettingsStyle::inset, std::floor((height() - 10) / 2.0), 10, 10);
        const QColor color = Palette::Settings::inkDisabled();
        if (!m_done) {
            painter.setPen(QPen(color, 1));
            // A one-pixel pen straddles its path; moving the path in by half a pixel keeps the
            // stroke inside the 10 by 10 square, as large as the filled one.
            painter.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
            return;
        }
        // A ticked box is a filled square with the checkmark drawn over it in the canvas colour,
        // in the 7 by 7 area left inside.
        painter.fillRect(square, color);
        Symbols::draw(painter, u"checkmark", square.adjusted(1.5, 1.5, -1.5, -1.5),
            Palette::Settings::canvas(), Symbols::Weight::semibold);
    }

private:
    bool m_done;
};

SettingsText* markerText(const QString& text)
{
    auto* label = new SettingsText(TextRole::caption, Tone::muted, PeekView::markerWidth, text);
    label->setFixedWidth(PeekView::markerWidth);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The widget comes without a parent; the row's layout adopts it. Null means no marker column at
// all, so the text of a plain line starts where a marker would.
QWidget* markerView(PeekLine::Marker marker)
{
    switch (marker.which()) {
    case PeekLine::Marker::Case::number:
        return markerText(QString::number(marker.value()) + u'.');
    case PeekLine::Marker::Case::box:
        return new PeekBox(marker.done());
    case PeekLine::Marker::Case::bullet:
        return markerText(u"\u2022"_s);
    case PeekLine::Marker::Case::none:
        return nullptr;
    }
    return nullptr;
}

// Chips are looked up in this joined text, so one that spans two runs is still found.
QString joined(const PeekLine& line)
{
    QString text;
    for (const Run& run : line.runs)
        text += run.text;
    return text;
}

QString chipWord(ChipCode code)
{
    return Chip::rawValue(code);
}

// A line of the preview shows at most this many characters: a megabyte on one line took seconds to
// lay out, for a preview of hundreds of rows.
constexpr qsizetype mostCharacters = 2'000;

// The limit is shared by all runs of the line. With runs of 1500 and 800 characters, the first
// leaves 500, the second is cut to 500 plus the ellipsis, and later runs are dropped. If the limit
// is used up exactly, the next run with text becomes just the ellipsis.
PeekLine clipped(PeekLine line)
{
    qsizetype left = mostCharacters;
    for (qsizetype i = 0; i < line.runs.size(); ++i) {
        QString& text = line.runs[i].text;
        if (text.size() <= left) {
            left -= text.size();
            continue;
        }
        // Never half a character.
        const qsizetype cut = left > 0 && text[left - 1].isHighSurrogate() ? left - 1 : left;
        text = text.first(cut) + u'…';
        line.runs.resize(i + 1);
        break;
    }
    return line;
}

} // namespace

PeekView::PeekView(QWidget* parent)
    : QWidget(parent)
{
    // show() casts the layout back to QVBoxLayout, so the two must change together.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PeekView::show(const QList<PeekLine>& lines, qsizetype more)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // takeAt gives up the layout item but does not delete its widget, so both are deleted here;
    // otherwise old rows would stay as children of the view.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    for (const PeekLine& line : lines) {
        auto* row = new QWidget;
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* across = new QHBoxLayout(row);
        across->setContentsMargins(0, 0, 0, 0);
        across->setSpacing(0);
        if (line.level > 0)
            across->addSpacing(indent * line.level);
        if (QWidget* marker = markerView(line.marker))
            across->addWidget(marker, 0, Qt::AlignTop);
        // The clipped line is also what PeekText takes its accessible name from, so speech stops
        // where the drawing does. The stretch of 1 gives the text all the width the marker and
        // indent leave.
        across->addWidget(new PeekText(clipped(line)), 1);
        column->addWidget(row);
    }
    if (more > 0) {
        const QString rest
            = more == 1 ? u"… 1 more line"_s : u"… %1 more lines"_s.arg(QLocale().toString(more));
        auto* label = new SettingsText(TextRole::caption, Tone::muted, 300, rest);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    updateGeometry();
}

// Counts the "more lines" label too: three lines with five more make four rows.
qsizetype PeekView::rowCount() const
{
    return layout()->count();
}

// Positions here count from the start of the joined line, not of a run: `at` is where the current
// run begins, and `i` walks through it.
void PeekView::write(const PeekLine& line, QTextDocument& document)
{
    document.clear();
    const bool done = line.marker == PeekLine::Marker::box(true);
    const QString text = joined(line);
    const ChipSpans chips(text);
    QTextCursor cursor(&document);
    // The caption's line height, as its labels have it: the marker beside shares the baseline.
    QTextBlockFormat lines;
    lines.setLineHeight(SettingsStyle::lineHeight(TextRole::caption), QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(lines);
    qsizetype at = 0;
    // Matches only a chip's first character; a position inside a chip gives null.
    auto chipAt = [&](qsizetype position) -> const ChipSpan* {
        for (const ChipSpan& chip : chips) {
            if (chip.range.location == position)
                return &chip;
        }
        return nullptr;
    };
    // Without an application object there is no screen to ask, so pictures are made at ratio 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    qsizetype skip = 0; // the end of the last chip drawn; it may reach into the next run
    for (const Run& run : line.runs) {
        const QTextCharFormat format = runFormat(run, done);
        const qsizetype end = at + run.text.size();
        // With runs of 5 and 6 characters and a chip from 3 to 8, the first run draws the chip and
        // sets skip to 8, so the second, from 5 to 11, starts at 8. A run wholly inside the chip
        // adds nothing.
        qsizetype i = std::max(at, skip);
        while (i < end) {
            const ChipSpan* chip = chipAt(i);
            const QString symbol = chip ? symbolOf(chip->code) : QString();
            if (chip && !symbol.isEmpty()) {
                const QColor color = format.foreground().color();
                const QImage image = Symbols::image(symbol, 10, color, ratio);
                // The colour is part of the name because resources are found by name: the same
                // chip in bold and in normal text needs two images.
                const QString name = u"chip:"_s + chipWord(chip->code) + u'-' + color.name(QColor::HexArgb);
                document.addResource(QTextDocument::ImageResource, QUrl(name), image);
                QTextImageFormat picture;
                picture.merge(format);
                picture.setName(name);
                const QSizeF size = Symbols::size(symbol, 10);
                picture.setWidth(size.width());
                picture.setHeight(size.height());
                picture.setVerticalAlignment(QTextCharFormat::AlignBaseline);
                picture.setToolTip(chipWord(chip->code));
                cursor.insertImage(picture);
                skip = chip->range.end();
                i = skip;
                continue;
            }
            // Plain text runs up to the nearest chip that has a symbol, or to the end of the run.
            // From 0 in a run of 12 with such chips at 4 and 9, it stops at 4. Only starts beyond
            // `i` count, so the loop always moves on.
            qsizetype next = end;
            for (const ChipSpan& c : chips) {
                if (c.range.location > i && c.range.location < next && !symbolOf(c.code).isEmpty())
                    next = c.range.location;
            }
            cursor.insertText(text.mid(i, next - i), format);
            i = next;
        }
        at = end;
    }
}

// Chips are spoken as they are written, and the marker is left out; a checkbox has its own
// accessible name.
QString PeekView::spoken(const PeekLine& line)
{
    return joined(line);
}

} // namespace pinwick

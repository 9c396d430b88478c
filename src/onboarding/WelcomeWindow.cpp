/*
 * Builds, measures and paints the welcome card and turns a press into a WelcomeChoice. The
 * constructor creates a View holding the texts and buttons, and present() then measures it, places
 * the window and shows it. Heights are worked out twice, once as a sum in View::contentHeight()
 * and once as positions in View::layOut(), and the two must stay in step. An agreement box, where
 * there is one, holds the choice buttons back until it is ticked, for the mouse and the Return key
 * alike.
 */
#include "onboarding/WelcomeWindow.h"

#include "card/ActionButton.h"
#include "card/CardShape.h"
#include "ink/Palette.h"
#include "look/AppIcon.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/WindowHints.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace pinwick {

namespace {

constexpr int side = 23; // the text's inset on each side
// 446 - 2 * 23 = 400, the width at which contentHeight() measures the paragraphs.
constexpr int textWidth = WelcomeWindow::contentWidth - 2 * side;
constexpr int bodySize = 13;

QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = QGuiApplication::font();
    // Sized in pixels, not points, because the line heights and row offsets around the text are
    // fixed numbers too.
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// A text style: its font, ink and fixed line height.
struct TextStyle {
    QFont font;
    QColor ink;
    qreal lineHeight;
};

TextStyle cardHeader()
{
    return {systemFont(17, QFont::Bold), Palette::ink(), 24};
}

TextStyle cardBody()
{
    return {systemFont(bodySize), Palette::ink(), 18};
}

// A run of text in one font.
struct Run {
    QString text;
    QFont font;
};

// Wrapping text in fixed-height lines, each font centred in its line; drawn 4 points below its top, so
// that its frame can be grown by 4 above and below the text.
class WelcomeText : public QWidget {
public:
    WelcomeText(QList<Run> runs, TextStyle style, const QString& spoken, QWidget* parent)
        : QWidget(parent)
        , m_runs(std::move(runs))
        , m_style(std::move(style))
        , m_spoken(spoken)
    {
        setAccessibleName(spoken);
        // Presses on the text fall through to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString spoken() const { return m_spoken; }
    QString drawn() const
    {
        QString all;
        for (const Run& run : m_runs)
            all += run.text;
        return all;
    }

    // The height of the text laid out at a width, rounded up.
    int heightFor(qreal width) const
    {
        // Measuring and painting share lay(), so the height reserved matches the lines drawn as
        // long as both use the same width.
        QTextLayout layout;
        return int(std::ceil(lay(layout, width)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QTextLayout layout;
        lay(layout, width());
        layout.draw(&painter, QPointF(0, 4));
    }

private:
    // Joins the runs into one string, with a format range for each, so that a bold lead and its
    // text wrap together as one paragraph. The result is the number of lines times the style's
    // line height: three body lines give 3 * 18 = 54.
    qreal lay(QTextLayout& layout, qreal width) const
    {
        QList<QTextLayout::FormatRange> formats;
        QString text;
        for (const Run& run : m_runs) {
            QTextLayout::FormatRange range;
            // Taken before the run is appended: the length so far is where this run begins.
            range.start = int(text.size());
            range.length = int(run.text.size());
            range.format.setFont(run.font);
            range.format.setForeground(m_style.ink);
            formats.append(range);
            text += run.text;
        }
        layout.setText(text);
        layout.setFont(m_style.font);
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y + (m_style.lineHeight - line.height()) / 2));
            y += m_style.lineHeight;
        }
        layout.endLayout();
        return y;
    }

    QList<Run> m_runs;
    TextStyle m_style;
    QString m_spoken;
};

// The borderless buttons of the window: a filled default button, or an underlined link.
class WelcomeButton : public ActionButton {
public:
    WelcomeButton(bool filled, const QString& title, const QString& help, Handler handler, QWidget* parent)
        : ActionButton(parent)
        , m_filled(filled)
    {
        setFont(systemFont(bodySize, filled ? QFont::DemiBold : QFont::Normal));
        setText(title);
        setUp(help, std::move(handler));
    }

    // The width of the letters alone. layOut() uses it to line a link up by its text rather than
    // by its wider frame.
    qreal titleWidth() const { return QFontMetricsF(font()).horizontalAdvance(text()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(alpha());
        const QRectF box = rect();
        if (m_filled) {
            QColor fill = Palette::ribbonSolid();
            if (isDown())
                fill = fill.darker(115);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, 8, 8);
            painter.setPen(Palette::ribbonInk());
            painter.setFont(font());
            painter.drawText(box, Qt::AlignCenter, text());
            return;
        }
        const QFontMetricsF metrics(font());
        QColor ink = Palette::inkSoft();
        if (isDown())
            ink = ink.darker(150);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
        const qreal w = metrics.horizontalAdvance(text());
        const qreal x = (box.width() - w) / 2;
        const qreal baseline = (box.height() - metrics.height()) / 2 + metrics.ascent();
        // The half puts a pen 1 wide on the middle of a pixel row, so that antialiasing does not
        // smear it over two: 14.7 becomes 14.5.
        const qreal y = std::floor(baseline + metrics.underlinePos()) + 0.5;
        painter.setPen(QPen(Palette::line(), 1));
        painter.drawLine(QPointF(x, y), QPointF(x + w, y));
    }

private:
    bool m_filled;
};

// Every "/" gets a WORD JOINER after it, so that a wrapped path never breaks after a slash.
QString joinedAfterSlashes(QString text)
{
    return text.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
}

} // namespace

// The card's content and the owner of its layout. Optional parts stay null when they are not
// wanted: m_skip outside the full tour, m_box and m_termsLink without an agreement. Code that
// touches them has to check first.
class WelcomeWindow::View : public QWidget {
public:
    View(const WelcomeCopy& copy, WelcomeKind kind, bool asksAgreement, Choose choose, OpenUrl openUrl,
        const std::optional<QUrl>& termsPage, QWidget* parent)
        : QWidget(parent)
    {
        const TextStyle body = cardBody();
        const QFont lead = systemFont(bodySize, QFont::DemiBold);

        // Twice the side of the 24 by 24 square paintEvent() draws it in.
        m_icon = AppIcon::image(48);

        const TextStyle header = cardHeader();
        m_title = new WelcomeText({{copy.title, header.font}}, header, copy.title, this);

        // The introduction joins the list as a paragraph without a lead, so one loop builds them
        // all.
        QList<WelcomeCopy::Paragraph> paragraphs {{QString(), copy.intro}};
        paragraphs += copy.disclosures;
        for (const WelcomeCopy::Paragraph& p : paragraphs) {
            QList<Run> runs;
            if (!p.lead.isEmpty())
                runs.append({p.lead + QLatin1Char(' '), lead});
            runs.append({joinedAfterSlashes(p.text), body.font});
            // Built from the plain text, without the word joiners, so that a screen reader gets
            // the path as it is written.
            const QString spoken = p.lead.isEmpty() ? p.text : p.lead + QLatin1Char(' ') + p.text;
            m_paragraphs.append(new WelcomeText(runs, body, spoken, this));
        }

        // Makes a button handler for one choice. Each handler keeps its own copy of choose, and an
        // empty one makes the press do nothing.
        const auto send = [choose](WelcomeChoice choice) {
            return [choose, choice] {
                if (choose)
                    choose(choice);
            };
        };
        if (kind == WelcomeKind::fullTour) {
            m_default = new WelcomeButton(true, QStringLiteral("Start the tour"),
                QStringLiteral("Start a short tour on your desk"), send(WelcomeChoice::start), this);
            m_skip = new WelcomeButton(false, QStringLiteral("Skip the tour"),
                QStringLiteral("Go to the tour's last page"), send(WelcomeChoice::skip), this);
        } else {
            m_default = new WelcomeButton(true, QStringLiteral("Continue"),
                QStringLiteral("Continue to your cards"), send(WelcomeChoice::proceed), this);
        }

        // Only terms the user can open can be agreed to: a build without a Terms of Use page asks nothing.
        if (asksAgreement && termsPage) {
            m_box = new QCheckBox(copy.agreement, this);
            m_box->setFont(body.font);
            QPalette palette = m_box->palette();
            palette.setColor(QPalette::WindowText, body.ink);
            palette.setColor(QPalette::ButtonText, body.ink);
            m_box->setPalette(palette);
            m_box->setAccessibleDescription(copy.agreement + QLatin1Char(' ') + copy.terms);
            // Copied because the link's handler outlives the constructor's argument.
            const QUrl page = *termsPage;
            OpenUrl open = openUrl ? std::move(openUrl)
                                   : OpenUrl([](const QUrl& url) { QDesktopServices::openUrl(url); });
            m_termsLink = new WelcomeButton(
                false, copy.terms, QStringLiteral("Open the Terms of Use in your browser"),
                [open, page] { open(page); }, this);
            QObject::connect(m_box, &QCheckBox::toggled, this, [this] { agreementChanged(); });
            // A new box is unticked and sends no toggled signal for that, so the buttons are
            // locked here by hand.
            agreementChanged();
        }
    }

    // Call this only when the box exists: without one, ticked is false and both buttons would be
    // disabled for good.
    void agreementChanged()
    {
        const bool ticked = m_box && m_box->isChecked();
        for (ActionButton* button :
            {static_cast<ActionButton*>(m_default), static_cast<ActionButton*>(m_skip)}) {
            if (!button)
                continue;
            button->setEnabled(ticked);
            button->setAlpha(ticked ? 1.0 : 0.7);
        }
    }

    bool hasAgreement() const { return m_box; }

    // Adds up the same steps as layOut(), so a change to a gap or a row belongs in both. The 28
    // for the agreement is a gap of 10 and a row of 18; the end is a gap of 14, the 28 high button
    // and a margin of 19. Paragraphs of 54, 72 and 54 with an agreement give 45 + 64 + 82 + 64 +
    // 28 + 61 = 344.
    int contentHeight() const
    {
        int h = 45;
        for (const WelcomeText* p : m_paragraphs)
            h += 10 + p->heightFor(textWidth);
        if (m_box)
            h += 28;
        return h + 14 + 28 + 19;
    }

    void layOut()
    {
        const int w = width();
        // Equals textWidth only while the window is contentWidth wide; at another width the
        // paragraphs could wrap differently from what contentHeight() measured.
        const int t = w - 2 * side;
        // The left edge is the icon's 23 + 24 and a gap of 8, and 78 is that 55 plus the right
        // inset of 23. Text starts 4 below the frame's top, at 21, level with the icon.
        m_title->setGeometry(55, 17, w - 78, 32);
        int y = 45;
        for (WelcomeText* p : m_paragraphs) {
            y += 10;
            const int h = p->heightFor(t);
            // The frame grows by 4 above and below the text, but y moves on by the text's height
            // alone. With gaps of 10, neighbouring frames still stay 2 apart.
            p->setGeometry(side, y - 4, t, h + 8);
            y += h;
        }
        if (m_box) {
            y += 10;
            const int boxWidth = m_box->sizeHint().width();
            m_box->setGeometry(side, y, boxWidth, 18);
            const int start = side + boxWidth + 3;
            const int fit = m_termsLink->sizeHint().width();
            // The title is centred in a frame wider than itself, so the frame shifts left by half
            // the spare width and the letters begin 3 after the box. With a frame of 100 and a
            // title of 80, it moves by 10.
            const int x = int(std::lround(start - (fit - m_termsLink->titleWidth()) / 2));
            m_termsLink->setGeometry(x, y, fit, 18);
            y += 18;
        }
        y += 14;
        if (m_skip) {
            const int fit = m_skip->sizeHint().width();
            const int x = int(std::lround(side - (fit - m_skip->titleWidth()) / 2));
            // The same shift puts the link's first letter on the text inset; the 5 centres its 18
            // high row beside the 28 high button.
            m_skip->setGeometry(x, y + 5, fit, 18);
        }
        // A title 90.2 wide gives 91 + 32 = 123; anything that comes out below 120 is widened to
        // 120.
        const int buttonWidth = std::max(int(std::ceil(m_default->titleWidth())) + 32, 120);
        m_default->setGeometry(w - side - buttonWidth, y, buttonWidth, 28);
    }

    WelcomeButton* m_default = nullptr;
    WelcomeButton* m_skip = nullptr;
    QCheckBox* m_box = nullptr;
    WelcomeButton* m_termsLink = nullptr;
    WelcomeText* m_title = nullptr;
    QList<WelcomeText*> m_paragraphs;
    QImage m_icon;

protected:
    void resizeEvent(QResizeEvent*) override { layOut(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        const auto* hints = x11::WindowHints::of(window());
        // The order matters: the backdrop goes first and unclipped, then paper and sheen clipped
        // to the card's outline, and the edge last, after restore(), so that the clip cannot cut
        // its stroke. Without hints the window counts as unmasked.
        CardShape::paintBackdrop(painter, bounds, hints && hints->isMasked());
        painter.save();
        painter.setClipPath(CardShape::outline(bounds));
        painter.fillRect(bounds, Palette::Tour::hintPaper());
        CardShape::paintSheen(painter, bounds, CardShape::SheenFade::down);
        painter.restore();
        CardShape::strokeEdge(painter, bounds, 1, false);

        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(23, 21, 24, 24), m_icon);
    }
};

WelcomeWindow::WelcomeWindow(const WelcomeCopy& copy, WelcomeKind kind, bool asksAgreement, Choose choose,
    OpenUrl openUrl, std::optional<QUrl> termsPage)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    // Set before the native window is created, which is when its surface gets an alpha channel.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(copy.title);
    // Has to exist before the resize below, since contentHeight() asks the view.
    m_view = new View(copy, kind, asksAgreement, std::move(choose), std::move(openUrl), termsPage, this);
    resize(contentWidth, contentHeight());
    m_view->setGeometry(rect());
    x11::WindowHints::attach(this, [](const QSize& size) { return CardShape::windowShape(size); });
    // The backdrop is painted differently with and without a mask.
    connect(x11::Compositor::instance(), &x11::Compositor::changed, m_view, [this] { m_view->update(); });
}

WelcomeWindow::~WelcomeWindow() = default;

int WelcomeWindow::contentHeight() const
{
    return m_view->contentHeight();
}

// Works in y-up space, where the origin is the bottom edge. 220 + 3 is half of contentWidth. On
// the 1440 by 900 fallback, a window 344 high gets x = 720 - 223 = 497 and y = 450 + 0.52 * 338 +
// 3 - 344 = 284.76, rounded to 285.
UpPoint WelcomeWindow::origin(double height, const std::optional<UpRect>& screen)
{
    const UpRect frame = screen.value_or(UpRect {0, 0, 1440, 900});
    // The card is the window inset by 3: centred across, 52 % of it above the middle line.
    return UpPoint {
        std::round(frame.midX() - 220 - 3), std::round(frame.midY() + 0.52 * (height - 6) + 3 - height)};
}

void WelcomeWindow::present(bool takingFocus, bool floating)
{
    // Measured again at each call, so the size follows the fonts in use when the window is shown.
    const int h = contentHeight();
    resize(contentWidth, h);
    m_view->setGeometry(0, 0, contentWidth, h);

    std::optional<UpRect> frame;
    if (const std::optional<Screen> primary = ScreenSpace::primaryScreen())
        frame = primary->frame;
    const UpPoint at = origin(h, frame);
    // The whole rectangle is converted, not just the point: at is the bottom-left corner, while
    // move() needs the top-left one.
    const QRect placed
        = ScreenSpace::current().toQtRect(UpRect {at.x, at.y, double(contentWidth), double(h)});
    move(placed.topLeft());

    // Changing a window flag hides a visible window, and the activation attribute is read when the
    // window is shown, so both come before show().
    setWindowFlag(Qt::WindowStaysOnTopHint, floating);
    setAttribute(Qt::WA_ShowWithoutActivating, !takingFocus);
    show();
    raise();
    if (takingFocus)
        activateWindow();
}

ActionButton* WelcomeWindow::defaultButton() const
{
    return m_view->m_default;
}

// Null unless the window was made for the full tour.
ActionButton* WelcomeWindow::skipButton() const
{
    return m_view->m_skip;
}

// Null when no agreement is asked for or there is no page to open; termsLink() is null in the same
// cases.
QCheckBox* WelcomeWindow::agreementBox() const
{
    return m_view->m_box;
}

ActionButton* WelcomeWindow::termsLink() const
{
    return m_view->m_termsLink;
}

QStringList WelcomeWindow::spokenParagraphs() const
{
    QStringList all;
    for (const WelcomeText* p : m_view->m_paragraphs)
        all << p->spoken();
    return all;
}

// Differs from spokenParagraphs() by the invisible word joiner after each slash, so compare paths
// against the spoken text.
QStringList WelcomeWindow::drawnParagraphs() const
{
    QStringList all;
    for (const WelcomeText* p : m_view->m_paragraphs)
        all << p->drawn();
    return all;
}

void WelcomeWindow::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad are not counted as modifiers here, so Shift+Return and the keypad's
    // Enter press the button too.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Return presses the default button, and does nothing while the agreement holds it back.
        if (m_view->m_default->isEnabled())
            m_view->m_default->click();
        // The key is used up even when the button is disabled, so it goes no further.
        return;
    }
    // Escape ends up here and leaves the window open, as QWidget closes only popups on it.
    QWidget::keyPressEvent(event);
}

} // namespace pinwick

#include "app/SettingsWindow.h"

#include "app/SettingsMCPPane.h"
#include "app/SettingsPanes.h"
#include "app/SettingsShortcutPane.h"
#include "ink/OverlayScroller.h"
#include "ink/Palette.h"
#include "look/SettingsSidebar.h"
#include "platform/Announcer.h"
#include "settings/TextSizeSetting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace pinwick {

namespace {

// The text-size keys: +1, -1, or 0 for the default size; none for other keys.
std::optional<int> textSizeStep(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods
        = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    // Plus often needs Shift; it is the same key either way.
    const bool ctrl = mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (!ctrl)
        return std::nullopt;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 1;
    case Qt::Key_Minus:
        return mods == Qt::ControlModifier ? std::optional<int>(-1) : std::nullopt;
    case Qt::Key_0:
        return mods == Qt::ControlModifier ? std::optional<int>(0) : std::nullopt;
    default:
        return std::nullopt;
    }
}

void collectKeyViews(const QWidget* parent, QList<QWidget*>& views)
{
    for (QObject* object : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isWindow())
            continue;
        if (qobject_cast<QAbstractButton*>(widget)) {
            // Every segment counts: Qt takes Tab focus from the other buttons of an
            // exclusive group while one of them has the focus.
            if (widget->focusPolicy() != Qt::NoFocus)
                views << widget;
            continue;
        }
        if (auto* editor = qobject_cast<QPlainTextEdit*>(widget)) {
            if (!editor->isReadOnly())
                views << widget;
            continue;
        }
        if (auto* editor = qobject_cast<QTextEdit*>(widget)) {
            if (!editor->isReadOnly())
                views << widget;
            continue;
        }
        if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            if (!field->isReadOnly())
                views << widget;
            continue;
        }
        collectKeyViews(widget, views);
    }
}

} // namespace

PaneHost::PaneHost(QWidget* parent)
    : QScrollArea(parent)
    , document_(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    // A click on the canvas leaves the keyboard on the control that has it.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new OverlayScroller(this, OverlayScroller::Shows::whenActive);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::Settings::canvas());
    setPalette(palette);
    setBackgroundRole(QPalette::Window);
    document_->setAutoFillBackground(true);
    document_->setPalette(palette);
    auto* layout = new QVBoxLayout(document_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setWidget(document_);
}

void PaneHost::install(const QList<SettingsPane*>& panes)
{
    panes_ = panes;
    auto* layout = static_cast<QVBoxLayout*>(document_->layout());
    for (SettingsPane* pane : panes) {
        pane->hide();
        layout->addWidget(pane);
    }
    // Short panes hang from the top; the canvas fills the rest.
    layout->addStretch(1);
}

void PaneHost::show(SettingsSection section)
{
    for (SettingsPane* pane : panes_)
        pane->setVisible(pane->section() == section);
    document_->layout()->activate();
    widget()->adjustSize();
    verticalScrollBar()->setValue(0);
}

SettingsWindow::SettingsWindow(Collaborators c, QWidget* parent)
    : SettingsLookWindow(
        QSize(contentWidth, contentHeight), QStringLiteral("Pinwick Settings"), false, parent)
    , sidebar_(nullptr)
    , host_(new PaneHost)
    , maxContentHeight_(c.maxContentHeight)
    , textSize_(c.textSize)
    , beep_(c.beep ? c.beep : [] { QApplication::beep(); })
{
    QList<SidebarRow> rows;
    for (const SettingsSection section : SettingsCopy::sections)
        rows << SidebarRow {SettingsCopy::title(section), std::nullopt};
    sidebar_ = new SettingsSidebar(QStringLiteral("Settings sections"), rows);

    const QPointer<SettingsWindow> self(this);
    const std::function<void()> refresh = [self] {
        if (self)
            self->refreshAll();
    };
    const Announce announce = c.announce ? c.announce : Announcer::standard();
    const auto copy
        = c.copy ? c.copy : [](const QString& text) { QGuiApplication::clipboard()->setText(text); };

    panes_ = {
        new ShortcutPane(c.hotKey, refresh, announce),
        new ColorsPane(c.colors, refresh, announce),
        new SizePane(c.textSize, c.gridShape, refresh, announce),
        new MCPPane(c.aiTools, c.connect, copy, refresh, announce, c.later),
        new UpdatesPane(c.updates, refresh, announce),
        new PrivacyPane(refresh, announce),
    };
    host_->install(panes_);
    sidebar_->onSelect = [self](int index) {
        if (const std::optional<SettingsSection> section = SettingsCopy::section(index); section && self)
            self->select(*section);
    };

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sidebar_);
    layout->addWidget(host_, 1);

    sidebar_->table()->setFocus(Qt::OtherFocusReason);
    select(SettingsSection::shortcut);
    refreshAll();
    fitScreen();
}

void SettingsWindow::refreshAll()
{
    for (SettingsPane* pane : panes_)
        pane->refresh();
}

void SettingsWindow::select(SettingsSection section)
{
    selected_ = section;
    const int index = int(section);
    sidebar_->selected = index;
    sidebar_->selectRow(index);
    host_->show(section);
    QWidget* focus = focusWidget();
    const bool stays = focus && (sidebar_->isAncestorOf(focus) || pane(section)->isAncestorOf(focus));
    if (!stays)
        sidebar_->table()->setFocus(Qt::OtherFocusReason);
}

int SettingsWindow::fittedHeight(
    std::optional<int> maxContentHeight, std::optional<int> availableHeight, int frameExtra)
{
    int target = contentHeight;
    if (maxContentHeight)
        target = *maxContentHeight;
    else if (availableHeight)
        target = *availableHeight - frameExtra - 24;
    return std::max(1, std::min(target, contentHeight));
}

void SettingsWindow::fitScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int fitted = fittedHeight(maxContentHeight_,
        screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt,
        frameGeometry().height() - geometry().height());
    if (size() == QSize(contentWidth, fitted))
        return;
    // The top edge stays where it is.
    const QPoint topLeft = pos();
    setFixedSize(contentWidth, fitted);
    move(topLeft);
}

void SettingsWindow::showSettings()
{
    fitScreen();
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QSize frame = frameGeometry().size();
        move(available.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    show();
    raise();
    activateWindow();
}

QList<QWidget*> SettingsWindow::keyViews() const
{
    QList<QWidget*> views;
    collectKeyViews(pane(selected_), views);
    return views;
}

bool SettingsWindow::focusNextPrevChild(bool next)
{
    // The loop runs from the sidebar through the shown pane and back; hidden panes are never reached.
    QList<QWidget*> chain {sidebar_->table()};
    for (QWidget* view : keyViews()) {
        if (view->isEnabled() && view->isVisibleTo(this))
            chain << view;
    }
    const qsizetype at = chain.indexOf(focusWidget());
    qsizetype to = 0;
    if (at >= 0)
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void SettingsWindow::stepTextSize(int step)
{
    if (step == 0) {
        textSize_.setValue(TextSize::standard);
        return;
    }
    const std::optional<TextSize> size = TextSizes::stepped(TextSizes::current(), step);
    if (!size) {
        beep_();
        return;
    }
    textSize_.setValue(*size);
}

bool SettingsWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (textSizeStep(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (const std::optional<int> step = textSizeStep(static_cast<QKeyEvent*>(event))) {
            stepTextSize(*step);
            return true;
        }
        break;
    case QEvent::WindowActivate: {
        const bool result = SettingsLookWindow::event(event);
        fitScreen();
        refreshAll();
        return result;
    }
    case QEvent::WindowDeactivate: {
        const bool result = SettingsLookWindow::event(event);
        for (SettingsPane* pane : panes_)
            pane->windowDidResignKey();
        return result;
    }
    default:
        break;
    }
    return SettingsLookWindow::event(event);
}

void SettingsWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape that no control took (the shortcut recorder takes its own) closes, as Ctrl+W does.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    SettingsLookWindow::keyPressEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    SettingsLookWindow::closeEvent(event);
    if (event->isAccepted())
        select(SettingsSection::shortcut);
}

} // namespace pinwick

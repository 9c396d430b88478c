/*
 * Builds the colors, size, updates and privacy panes from rows handed to addGroup(). A click on a
 * control in the colors or size pane writes to the shared setting and then calls refreshAll_, and
 * the refresh() overrides read the settings back into the controls, so the setting and not the
 * button holds the truth. The constructors leave the checked states and the run status unset, so
 * refresh() has to run before those panes show the current state. The privacy page is different:
 * its text is filled in once, during construction.
 */
#include "app/SettingsPanes.h"

#include "app/StatusLine.h"
#include "ink/Palette.h"
#include "look/ContrastSetting.h"
#include "look/SettingsButton.h"
#include "look/SettingsControl.h"
#include "look/SettingsText.h"
#include "settings/CardColorsSetting.h"
#include "settings/GridShapeSetting.h"
#include "settings/TextSizeSetting.h"
#include "settings/Updates.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace pinwick {

using SettingsStyle::columnWidth;
using SettingsStyle::inset;
using SettingsStyle::TextRole;
using SettingsStyle::Tone;

namespace {

// Gives the same words as the size buttons, for the spoken announcement. The empty string is left
// for a value outside the listed cases.
QString sizeName(TextSize size)
{
    switch (size) {
    case TextSize::small:
        return QStringLiteral("Small");
    case TextSize::standard:
        return QStringLiteral("Default");
    case TextSize::large:
        return QStringLiteral("Large");
    }
    return {};
}

} // namespace

ColorsPane::ColorsPane(CardColorsSetting& colors, std::function<void()> refreshAll, Announce announce)
    : SettingsPane(SettingsSection::colors, std::move(refreshAll), std::move(announce))
    , colors_(colors)
    , show_(SettingsControl::checkbox(QStringLiteral("Show card colors")))
{
    addGroup({
        Item::control(show_),
        Item::caption(
            captionText(QStringLiteral("Every card gets a random color. Click a card's stripe to change it. "
                                       "The button on the stack's ribbon shows or hides them."))),
    });
    // A checkable button has already toggled when clicked arrives, so isChecked() is the new
    // state. The signal does not fire for setChecked(), so refresh() can set the box without
    // writing the setting again.
    connect(show_, &QAbstractButton::clicked, this, [this] {
        colors_.setOn(show_->isChecked());
        refreshAll_();
    });
}

void ColorsPane::refresh()
{
    show_->setChecked(colors_.isOn());
}

SizePane::SizePane(TextSizeSetting& textSize, GridShapeSetting& gridShape, std::function<void()> refreshAll,
    Announce announce)
    : SettingsPane(SettingsSection::size, std::move(refreshAll), std::move(announce))
    , textSize_(textSize)
    , gridShape_(gridShape)
{
    // The labels must stay in the order of TextSizes::allCases, because refresh() and chooseSize()
    // pair a button with a size by its index alone.
    SettingsControl::Segments sizes = SettingsControl::segments(
        {QStringLiteral("Small"), QStringLiteral("Default"), QStringLiteral("Large")});
    // Index 0 is the standard grid and index 1 the bigger one; refresh() and chooseShape() rely on
    // that order and on there being two buttons.
    SettingsControl::Segments shapes
        = SettingsControl::segments({QStringLiteral("Standard"), QStringLiteral("Bigger")});
    sizes_ = sizes.buttons;
    shapes_ = shapes.buttons;
    addGroup({
        Item::control(SettingsControl::row(
            {labelText(QStringLiteral("Card text:")), sizes.row}, SettingsControl::RowAlignment::natural)),
        Item::caption(captionText(
            QStringLiteral("Ctrl+Plus and Ctrl+Minus change it too while you're writing on a card."))),
    });
    addGroup({
        Item::control(SettingsControl::row(
            {labelText(QStringLiteral("Cards:")), shapes.row}, SettingsControl::RowAlignment::natural)),
        Item::caption(
            captionText(QStringLiteral("Bigger fits 4 × 4 cards on the screen instead of 5 × 4. Cards with "
                                       "no room left go to free spots, or to the stack."))),
    });
    for (SettingsButton* button : sizes_)
        connect(button, &QAbstractButton::clicked, this, [this, button] { chooseSize(button); });
    for (SettingsButton* button : shapes_)
        connect(button, &QAbstractButton::clicked, this, [this, button] { chooseShape(button); });
    // The size can change outside this pane too, so the pane follows the notifier. With the pane
    // as context, the connection ends when the pane is destroyed.
    connect(&TextSizeNotifier::instance(), &TextSizeNotifier::didChange, this, [this] { refresh(); });
}

void SizePane::refresh()
{
    const TextSize current = TextSizes::current();
    // Bounded by both lists, so a size without a button, or a button without a size, is passed
    // over.
    for (size_t i = 0; i < TextSizes::allCases.size() && int(i) < sizes_.size(); ++i)
        sizes_[int(i)]->setChecked(TextSizes::allCases[i] == current);
    // Speaks only when a size was shown before, it differs now, and the pane is not hidden within
    // its window. The first refresh() is silent because shown_ is still empty; going from standard
    // to large says "Text size: Large".
    if (shown_ && *shown_ != current && window() && isVisibleTo(window()) && announce_)
        announce_(QStringLiteral("Text size: ") + sizeName(current));
    // Updated even when nothing was announced, so a change made while the pane was hidden is not
    // spoken late, when a later refresh() finds the pane visible.
    shown_ = current;
    const bool bigger = gridShape_.value() == GridShape::bigger;
    shapes_[0]->setChecked(!bigger);
    shapes_[1]->setChecked(bigger);
}

void SizePane::chooseSize(SettingsButton* sender)
{
    const qsizetype index = sizes_.indexOf(sender);
    // indexOf() gives -1 for a button that is not in the list; the upper bound protects the lookup
    // in allCases.
    if (index < 0 || index >= qsizetype(TextSizes::allCases.size()))
        return;
    const TextSize size = TextSizes::allCases[size_t(index)];
    // Shown first, so that the pane does not announce its own change.
    shown_ = size;
    textSize_.setValue(size);
    refreshAll_();
}

void SizePane::chooseShape(SettingsButton* sender)
{
    const qsizetype index = shapes_.indexOf(sender);
    if (index < 0)
        return;
    gridShape_.setValue(index == 0 ? GridShape::standard : GridShape::bigger);
    refreshAll_();
}

// announce is copied into the base and not moved, because the status line below still needs it.
// The version line is read once here, while refresh() brings only the run status up to date.
UpdatesPane::UpdatesPane(Updates& updates, std::function<void()> refreshAll, Announce announce)
    : SettingsPane(SettingsSection::updates, std::move(refreshAll), announce)
    , updates_(updates)
    , version_(new SettingsText(TextRole::mono, Tone::muted, columnWidth, updates.build().versionLine()))
    , runStatus_(new StatusLine(std::nullopt, announce))
{
    // Selectable and copyable from the keyboard too (Tab to it, Ctrl+A, Ctrl+C) and from its menu.
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    version_->setFocusPolicy(Qt::StrongFocus);
    // Copy takes the selection, or the whole line when none is made.
    version_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(version_, &QWidget::customContextMenuRequested, version_, [label = version_](QPoint at) {
        QMenu menu(label);
        QAction* copy = menu.addAction(QObject::tr("Copy"));
        copy->setShortcut(QKeySequence::Copy);
        QObject::connect(copy, &QAction::triggered, label, [label] {
            const QString chosen = label->hasSelectedText() ? label->selectedText() : label->text();
            QGuiApplication::clipboard()->setText(chosen);
        });
        // exec() returns only after the menu has closed, so the menu can live on the stack. The
        // requested position is in the label's coordinates and must be mapped to the screen.
        menu.exec(label->mapToGlobal(at));
    });
    addGroup({
        Item::caption(version_),
        Item::caption(runStatus_),
    });
}

void UpdatesPane::refresh()
{
    runStatus_->show(
        SettingsStatus {SettingsStatus::Kind::neutral, SettingsCopy::Updates::runStatus(updates_.plan())});
}

PrivacyRule::PrivacyRule(QWidget* parent)
    : QWidget(parent)
{
    // During construction this call reaches PrivacyRule's own sizeHint(), not an override in a
    // derived class.
    setFixedSize(sizeHint());
}

QSize PrivacyRule::sizeHint() const
{
    return {columnWidth + 2 * inset, 1};
}

// The widget is as wide as the column plus both insets, but the line is drawn inside them,
// columnWidth long. The contrast setting is read at each paint, so a change shows at the next
// repaint.
void PrivacyRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color
        = ContrastSetting::instance().isIncreased() ? Palette::Settings::ink() : QColor(127, 138, 133);
    painter.fillRect(rect().adjusted(inset, 0, -inset, 0), color);
}

// The headline and list stay empty until show() is given a page.
PrivacyPageView::PrivacyPageView(QWidget* parent)
    : QWidget(parent)
    , headline_(new SettingsText(TextRole::display, Tone::ink, 320, QString()))
    , list_(new QWidget)
{
    auto* listLayout = new QVBoxLayout(list_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);
    outer->addWidget(headline_);
    outer->addWidget(list_);
    setFixedWidth(columnWidth + 2 * inset);
}

// Can be called again with another page: existing rows are reused and get the new texts. This name
// hides QWidget::show() for calls made through this class.
void PrivacyPageView::show(const SettingsCopy::PrivacyPage& page)
{
    headline_->setText(page.headline);
    auto* listLayout = static_cast<QVBoxLayout*>(list_->layout());
    // items_.size() is both the number of rows built and the index of the next item without one.
    // With 2 rows and 3 items, one pass builds the row for page.items[2]. Each row is a rule
    // followed by a term and its text.
    while (items_.size() < page.items.size()) {
        const auto& [termText, bodyText] = page.items[items_.size()];
        auto* term = new SettingsText(TextRole::term, Tone::ink, columnWidth, termText);
        auto* text = new SettingsText(TextRole::body, Tone::ink, columnWidth, bodyText);
        auto* item = new QWidget;
        auto* itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(0);
        itemLayout->addWidget(term);
        itemLayout->addWidget(text);
        listLayout->addWidget(new PrivacyRule);
        listLayout->addWidget(item);
        items_.append(std::make_pair(term, text));
    }
    // The loop above has made at least as many rows as the page has items, so indexing items_ is
    // within range. Rows that existed before get their new texts here.
    for (int i = 0; i < page.items.size(); ++i) {
        items_[i].first->setText(page.items[i].first);
        items_[i].second->setText(page.items[i].second);
    }
}

PrivacyPane::PrivacyPane(std::function<void()> refreshAll, Announce announce)
    : SettingsPane(SettingsSection::privacy, std::move(refreshAll), std::move(announce))
    , page_(new PrivacyPageView)
{
    page_->show(SettingsCopy::Privacy::page());
    addGroup({Item::control(page_)});
}

} // namespace pinwick

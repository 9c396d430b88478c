/*
 * Lays out the frame that the settings panes share: a vertical column with the section's title and
 * optional lead, followed by groups of rows in the order addGroup() is called. The layout's own
 * spacing is zero, and the gaps are inserted by hand, less the insets that the neighbouring views
 * report, so distances hold between what is drawn rather than between widget edges. After each
 * group the bottom margin is set anew to suit that group's last view.
 */
#include "app/SettingsPane.h"

#include "app/StatusLine.h"
#include "look/SettingsStyle.h"
#include "look/SettingsText.h"

#include <QVBoxLayout>

namespace pinwick {

using SettingsStyle::columnWidth;
using SettingsStyle::inset;
using SettingsStyle::TextRole;
using SettingsStyle::Tone;

namespace {

constexpr int top = 52, side = 32, bottom = 32;

// These views get no alignment flag in addGroup(), so the layout stretches them across the column;
// the others keep their own width at the left.
bool fillsColumn(const QWidget* view)
{
    return qobject_cast<const SettingsText*>(view) || qobject_cast<const StatusLine*>(view);
}

} // namespace

SettingsPane::SettingsPane(SettingsSection section, std::function<void()> refreshAll, Announce announce)
    : refreshAll_(std::move(refreshAll))
    , announce_(std::move(announce))
    , section_(section)
    , column_(new QVBoxLayout(this))
{
    // Every piece keeps its side insets, so the column starts that much further left.
    column_->setContentsMargins(side - inset, top, side - inset, bottom);
    column_->setSpacing(0);
    // Keeps the pane from being squeezed below the minimum size its rows need.
    column_->setSizeConstraint(QLayout::SetMinimumSize);
    auto* title = new SettingsText(TextRole::title, Tone::ink, columnWidth, SettingsCopy::title(section));
    column_->addWidget(title);
    if (const std::optional<QString> lead = SettingsCopy::lead(section)) {
        column_->addSpacing(8);
        column_->addWidget(new SettingsText(TextRole::lead, Tone::ink, columnWidth, *lead));
    }
    setAccessibleName(SettingsCopy::title(section));
    setAutoFillBackground(false);
}

SettingsText* SettingsPane::labelText(const QString& text)
{
    return new SettingsText(TextRole::label, Tone::ink, columnWidth, text);
}

SettingsText* SettingsPane::captionText(const QString& text)
{
    return new SettingsText(TextRole::caption, Tone::muted, columnWidth, text);
}

// The gap depends on the pair of kinds: 4 from label to caption, 12 between two controls,
// otherwise 8. With insets of 3 and 4 between two controls, 12 - 3 - 4 = 5 is added; larger insets
// stop at 0.
void SettingsPane::addGroup(const QList<Item>& items)
{
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (i > 0) {
            const Item& before = items[i - 1];
            int spacing = 8;
            if (before.kind == Item::Kind::label)
                spacing = item.kind == Item::Kind::caption ? 4 : 8;
            else if (before.kind == Item::Kind::control && item.kind == Item::Kind::control)
                spacing = 12;
            // The spacing is between what the views draw, inside their insets.
            layout->addSpacing(std::max(0,
                spacing - SettingsStyle::verticalInset(before.view)
                    - SettingsStyle::verticalInset(item.view)));
        }
        layout->addWidget(item.view, 0, fillsColumn(item.view) ? Qt::Alignment() : Qt::AlignLeft);
    }
    // An empty group has no first or last view to ask, so its insets count as 0.
    const int topInset = items.isEmpty() ? 0 : SettingsStyle::verticalInset(items.first().view);
    const int bottomInset = items.isEmpty() ? 0 : SettingsStyle::verticalInset(items.last().view);
    column_->addSpacing(std::max(0, 24 - topInset));
    column_->addWidget(group);
    // The pane's bottom inset counts from what the last group draws.
    QMargins margins = column_->contentsMargins();
    // Replaces the margin set for the group before: an inset of 4 turns 32 into 28.
    margins.setBottom(std::max(0, bottom - bottomInset));
    column_->setContentsMargins(margins);
    lastBottomInset_ = bottomInset;
}

} // namespace pinwick

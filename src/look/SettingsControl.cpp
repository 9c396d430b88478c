/*
 * Assembles settings widgets at the standard sizes and hands them back without a parent, so the
 * caller owns them until it places them. The sizes keep drawn edges on the column: frames that
 * carry an inset are made wider than the column by that inset on each side. Segment buttons are
 * the exception on ownership, since their row adopts them at once.
 */
#include "look/SettingsControl.h"

#include "look/SettingsButton.h"
#include "look/SettingsEditorWell.h"
#include "look/SettingsStyle.h"
#include "look/SettingsText.h"
#include "look/SettingsTextField.h"

#include <QHBoxLayout>

#include <algorithm>

namespace pinwick {

using SettingsStyle::columnWidth;
using SettingsStyle::inset;

namespace {

// Lays its segments out so that their drawn controls meet edge to edge: their frames overlap
// by the two insets, and each draws only inside its own control.
class SegmentRow : public QWidget {
public:
    explicit SegmentRow(const QList<SettingsButton*>& buttons)
        : buttons_(buttons)
    {
        // Makes the row the owner of the buttons and the buttons siblings, which their exclusive
        // checking and shared focus ring depend on.
        for (SettingsButton* button : buttons)
            button->setParent(this);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        SettingsStyle::setVerticalInset(this, inset);
    }

    QSize sizeHint() const override
    {
        // Counts the outer insets once and then only the drawn widths: two segments with frames of
        // 80 and insets of 4 take 8 + 72 + 72 = 152.
        int width = 2 * inset;
        int height = 0;
        for (SettingsButton* button : buttons_) {
            width += button->sizeHint().width() - 2 * inset;
            height = std::max(height, button->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        int x = 0;
        for (SettingsButton* button : buttons_) {
            const QSize size = button->sizeHint();
            button->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
            // Steps by the drawn width, so in that example the second frame starts at 72 and
            // overlaps the first by 8.
            x += size.width() - 2 * inset;
        }
    }

private:
    // Kept in order from left to right. The pointers are plain, so no button may be deleted before
    // the row.
    QList<SettingsButton*> buttons_;
};

} // namespace

QWidget* SettingsControl::row(const QList<QWidget*>& views, RowAlignment alignment)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Every view keeps its own insets at its sides, which make the 8 points between them.
    layout->setSpacing(8 - 2 * inset);
    int vertical = 0;
    for (int i = 0; i < views.size(); ++i) {
        // A stretch before the first view pushes them all to the right; one before the second
        // leaves the first at the left and pushes the rest right.
        if (alignment == RowAlignment::trailing && i == 0)
            layout->addStretch(1);
        if (alignment == RowAlignment::split && i == 1)
            layout->addStretch(1);
        // A label beside controls keeps to one line.
        if (auto* text = qobject_cast<SettingsText*>(views[i]))
            text->setWordWrap(false);
        // Placing a view in the layout makes the row its parent.
        layout->addWidget(views[i], 0, Qt::AlignVCenter);
        vertical = std::max(vertical, SettingsStyle::verticalInset(views[i]));
    }
    if (alignment == RowAlignment::natural) {
        layout->addStretch(0);
        row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        // With a single view the loop never reaches the split's stretch, so it is added here to
        // hold that view at the left.
        if (alignment == RowAlignment::split && views.size() == 1)
            layout->addStretch(1);
        row->setFixedWidth(columnWidth + 2 * inset);
    }
    // The row passes on the largest inset among its views, or 0 when it has none.
    SettingsStyle::setVerticalInset(row, vertical);
    return row;
}

SettingsButton* SettingsControl::checkbox(const QString& title)
{
    return new SettingsButton(SettingsButton::Look::checkbox, title);
}

// Only the first segment is leading: three titles give one leading and two trailing. None is
// checked here, so the caller chooses the initial one.
SettingsControl::Segments SettingsControl::segments(const QStringList& titles)
{
    Segments segments;
    for (int i = 0; i < titles.size(); ++i) {
        segments.buttons << new SettingsButton(
            i == 0 ? SettingsButton::Look::segmentLeading : SettingsButton::Look::segmentTrailing, titles[i]);
    }
    segments.row = new SegmentRow(segments.buttons);
    return segments;
}

SettingsEditorWell* SettingsControl::editor()
{
    auto* editor = new SettingsEditorWell;
    // Exactly the column's width, with no inset added, unlike field().
    editor->setFixedSize(columnWidth, 112);
    return editor;
}

SettingsTextField* SettingsControl::field(const QString& text, const QString& label)
{
    auto* field = new SettingsTextField(text);
    // The label is not drawn; it names the field for assistive technology.
    field->setAccessibleName(label);
    field->setFixedSize(columnWidth + 2 * inset, 28);
    return field;
}

} // namespace pinwick

#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace pinwick {

class SettingsButton;
class SettingsEditorWell;
class SettingsTextField;

// Makes the rows and controls the settings-look windows are built from.
namespace SettingsControl {

enum class RowAlignment {
    natural, // side by side from the leading edge, in order
    trailing, // all at the trailing edge of a column-wide row
    split, // the first at the leading edge, the others at the trailing edge of a column-wide row
};

// A row of views, centred vertically, 8 points apart.
QWidget* row(const QList<QWidget*>& views, RowAlignment alignment);

SettingsButton* checkbox(const QString& title);

struct Segments {
    QWidget* row = nullptr;
    QList<SettingsButton*> buttons; // in title order
};
// A segmented choice: buttons edge to edge sharing their dividers; the caller sets which is on.
Segments segments(const QStringList& titles);

// The multi-line editor of the look, 408 × 112 points.
SettingsEditorWell* editor();

// The single-line field of the look, 408 × 28 points; label is its accessible name.
SettingsTextField* field(const QString& text, const QString& label);

} // namespace SettingsControl

} // namespace pinwick

#pragma once

#include <QColor>
#include <QFont>

class QPlainTextEdit;
class QWidget;

namespace pinwick {

// The text roles and tones of the settings look, and the few measures its pieces share.
namespace SettingsStyle {

enum class TextRole { title, display, lead, heading, label, term, body, caption, mono };
enum class Tone { ink, muted, inverse, inverseMuted };

// The width of the content column every fixed-width row, field and text uses.
inline constexpr int columnWidth = 408;
// Every piece of the look keeps this much room left and right of what it draws, so that
// buttons have room for their focus rings and all pieces line up on one edge.
inline constexpr int inset = 4;

QFont font(TextRole role);
int lineHeight(TextRole role);
// With increased contrast the muted tones become ink.
QColor color(Tone tone);

// The insertion point and selection colours of every editor of the look.
void styleEditing(QPlainTextEdit* editor);

// The room above and below what a widget draws (buttons keep 4 for their rings).
int verticalInset(const QWidget* widget);
void setVerticalInset(QWidget* widget, int inset);

// The always-light palette of settings-look windows.
QPalette palette();

} // namespace SettingsStyle

} // namespace pinwick

#pragma once

#include "look/SettingsStyle.h"

#include <QLabel>

namespace pinwick {

// The one label of every settings-look window: a role gives its font and line height, a tone
// its colour. Labels wrap within their maximum width and never cut their last line.
class SettingsText : public QLabel {
    Q_OBJECT
public:
    explicit SettingsText(QWidget* parent = nullptr);
    // A wrapping label whose text is at most maxWidth wide.
    SettingsText(SettingsStyle::TextRole role, SettingsStyle::Tone tone, int maxWidth, const QString& text,
        QWidget* parent = nullptr);

    SettingsStyle::TextRole role() const { return role_; }
    SettingsStyle::Tone tone() const { return tone_; }
    bool underline() const { return underline_; }
    void setRole(SettingsStyle::TextRole role);
    void setTone(SettingsStyle::Tone tone);
    void setUnderline(bool underline);

    // The widest the text may be; the label keeps its side insets beyond it.
    void setTextWidth(int width);

    // The plain text; setting it renders it in the role, tone and underline.
    QString text() const { return plain_; }
    void setText(const QString& text);
    // Renders the text again (after the contrast setting changed).
    void rerender() { setText(plain_); }

    // A wrapping label asks for its natural width up to its maximum, and the height of
    // its lines at that width, so that no layout cuts its last line.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The widths of the look are fixed, so the size hint already holds the height.
    bool hasHeightForWidth() const override { return false; }

private:
    SettingsStyle::TextRole role_ = SettingsStyle::TextRole::body;
    SettingsStyle::Tone tone_ = SettingsStyle::Tone::ink;
    bool underline_ = false;
    QString plain_;
};

} // namespace pinwick

#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace pinwick {

class SettingsText;

// What a settings pane tells the user about its last action.
struct SettingsStatus {
    enum class Kind { neutral, success, warning, error };
    Kind kind = Kind::neutral;
    QString text;

    // "Done:", "Warning:" or "Error:" and the text; a neutral status is its text alone.
    QString spoken() const;

    friend bool operator==(const SettingsStatus&, const SettingsStatus&) = default;
};

// The status line of a pane: a symbol for the kind and the text, or a muted resting text
// while there is no status. A new status is announced while the line can be seen.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    using Announce = std::function<void(const QString&)>;

    StatusLine(std::optional<QString> resting, Announce announce, QWidget* parent = nullptr);

    void show(const std::optional<SettingsStatus>& status);
    const std::optional<SettingsStatus>& status() const { return status_; }
    const std::optional<QString>& resting() const { return resting_; }

    SettingsText* label() const { return label_; }
    QLabel* glyph() const { return glyph_; }
    QString glyphName() const { return glyphName_; }

private:
    void render();

    std::optional<QString> resting_;
    Announce announce_;
    QLabel* glyph_;
    SettingsText* label_;
    QString glyphName_;
    bool seeded_ = false;
    std::optional<SettingsStatus> status_;
};

} // namespace pinwick

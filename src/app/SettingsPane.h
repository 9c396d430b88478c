#pragma once

#include "app/SettingsCopy.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pinwick {

class SettingsText;

// The base of every settings pane: the section's title and lead over groups of labels,
// controls and captions. A pane changes shared settings, then asks every pane to refresh.
class SettingsPane : public QWidget {
    Q_OBJECT
public:
    using Announce = std::function<void(const QString&)>;

    // One row of a group.
    struct Item {
        enum class Kind { label, control, caption };
        Kind kind;
        QWidget* view;

        static Item label(QWidget* view) { return {Kind::label, view}; }
        static Item control(QWidget* view) { return {Kind::control, view}; }
        static Item caption(QWidget* view) { return {Kind::caption, view}; }
    };

    SettingsPane(SettingsSection section, std::function<void()> refreshAll, Announce announce);

    SettingsSection section() const { return section_; }

    // Shows the current state.
    virtual void refresh() { }
    // The window stopped being the active window.
    virtual void windowDidResignKey() { }

protected:
    void addGroup(const QList<Item>& items);
    // A label before a control, or a caption under one.
    static SettingsText* labelText(const QString& text);
    static SettingsText* captionText(const QString& text);

    std::function<void()> refreshAll_;
    Announce announce_;

private:
    SettingsSection section_;
    QVBoxLayout* column_;
    int lastBottomInset_ = 0;
};

} // namespace pinwick

#pragma once

#include "app/SettingsCopy.h"
#include "app/SettingsPane.h"
#include "settings/TextSize.h"

#include <QList>

#include <optional>

namespace pinwick {

class CardColorsSetting;
class GridShapeSetting;
class SettingsButton;
class SettingsText;
class StatusLine;
class TextSizeSetting;
class Updates;

// Whether cards show their colours.
class ColorsPane : public SettingsPane {
    Q_OBJECT
public:
    ColorsPane(CardColorsSetting& colors, std::function<void()> refreshAll, Announce announce);
    void refresh() override;
    SettingsButton* checkbox() const { return show_; }

private:
    CardColorsSetting& colors_;
    SettingsButton* show_;
};

// The card text size and the grid's shape.
class SizePane : public SettingsPane {
    Q_OBJECT
public:
    SizePane(TextSizeSetting& textSize, GridShapeSetting& gridShape, std::function<void()> refreshAll,
        Announce announce);
    void refresh() override;
    const QList<SettingsButton*>& sizes() const { return sizes_; }
    const QList<SettingsButton*>& shapes() const { return shapes_; }

private:
    void chooseSize(SettingsButton* sender);
    void chooseShape(SettingsButton* sender);

    TextSizeSetting& textSize_;
    GridShapeSetting& gridShape_;
    QList<SettingsButton*> sizes_;
    QList<SettingsButton*> shapes_;
    std::optional<TextSize> shown_;
};

// The running version, and how a newer one comes: nothing here checks for updates, so the pane
// offers no check to turn on or start.
class UpdatesPane : public SettingsPane {
    Q_OBJECT
public:
    UpdatesPane(Updates& updates, std::function<void()> refreshAll, Announce announce);
    void refresh() override;
    StatusLine* runStatus() const { return runStatus_; }
    SettingsText* version() const { return version_; }

private:
    Updates& updates_;
    SettingsText* version_;
    StatusLine* runStatus_;
};

// The hairline before each privacy item.
class PrivacyRule : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyRule(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The privacy page: a headline over terms with their texts.
class PrivacyPageView : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyPageView(QWidget* parent = nullptr);
    void show(const SettingsCopy::PrivacyPage& page);

    SettingsText* headline() const { return headline_; }
    const QList<std::pair<SettingsText*, SettingsText*>>& items() const { return items_; }

private:
    SettingsText* headline_;
    QWidget* list_;
    QList<std::pair<SettingsText*, SettingsText*>> items_;
};

// What leaves the computer: nothing.
class PrivacyPane : public SettingsPane {
    Q_OBJECT
public:
    PrivacyPane(std::function<void()> refreshAll, Announce announce);
    PrivacyPageView* page() const { return page_; }

private:
    PrivacyPageView* page_;
};

} // namespace pinwick

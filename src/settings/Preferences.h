#pragma once

#include "settings/AIToolSettings.h"
#include "settings/DefaultsStore.h"
#include "settings/LaunchRecords.h"
#include "settings/Shortcut.h"
#include "settings/TextSize.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace pinwick {

// Every setting that outlives a run, over the defaults store. Without a store (a run on
// a chosen notes folder) every read gives its key's default and every write does nothing.
// Copies share the same store.
class Preferences {
public:
    explicit Preferences(std::shared_ptr<DefaultsStore> defaults = nullptr)
        : defaults_(std::move(defaults))
    { }

    DefaultsStore* defaults() const { return defaults_.get(); }

    TextSize textSize() const;

    // The stored shortcut, or the default one when it is missing, damaged or not legal.
    Shortcut shortcut() const;
    void setShortcut(const Shortcut& shortcut);

    LaunchRecords records() const;

    // The folder a document was last saved to: an absolute path.
    std::optional<QString> documentFolder() const;
    void setDocumentFolder(const std::optional<QString>& folder);

    // The remembered size of an enlarged card.
    std::optional<QSizeF> enlargeSize() const;

    // The three AI-tool keys together.
    AIToolSettings aiTools() const;
    void setAITools(const AIToolSettings& settings);

    // The integer under the key; 0 when absent or not a whole number.
    qint64 integer(const QString& key) const;

private:
    std::shared_ptr<DefaultsStore> defaults_;
};

// The keys of the defaults store.
namespace DefaultsKey {
inline const QString textSize = QStringLiteral("TextSize");
inline const QString shortcut = QStringLiteral("Shortcut");
inline const QString cardColors = QStringLiteral("CardColors");
inline const QString deskGrid = QStringLiteral("DeskGrid");
inline const QString enlargeSize = QStringLiteral("EnlargeSize");
inline const QString welcomeSeen = QStringLiteral("WelcomeSeen");
inline const QString tourSeen = QStringLiteral("TourSeen");
inline const QString walkthroughSeen = QStringLiteral("WalkthroughSeen");
inline const QString lastDocumentFolder = QStringLiteral("LastDocumentFolder");
inline const QString aiToolsEnabled = QStringLiteral("AIToolsEnabled");
inline const QString aiToolsLanding = QStringLiteral("AIToolsLanding");
inline const QString aiToolsInstruction = QStringLiteral("AIToolsInstruction");
inline const QString tesselFolder = QStringLiteral("TesselFolder");
} // namespace DefaultsKey

// Below 1 nothing shown, exactly 1 the dot pending, 2 or more seen.
WalkthroughSeen walkthroughStage(qint64 stored);

} // namespace pinwick

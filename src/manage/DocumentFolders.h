#pragma once

#include "settings/Preferences.h"

#include <QString>

#include <optional>

namespace pinwick {

// Where the save dialog opens, and the folder last saved to, kept across runs.
// One for the whole application.
class DocumentFolders {
public:
    // remembered: the stored folder as read at start; cardFolder: the notes
    // folder, where a Markdown document would become a card.
    DocumentFolders(
        Preferences preferences, QString fallback, QString cardFolder, std::optional<QString> remembered);

    // The remembered folder while it is a folder; else the fallback.
    QString start() const;
    // Remembers the folder of a written file, also for the next run.
    void remember(const QString& savedFile);

    const QString& cardFolder() const { return m_cardFolder; }
    const QString& fallback() const { return m_fallback; }
    const std::optional<QString>& remembered() const { return m_remembered; }

private:
    Preferences m_preferences;
    QString m_fallback;
    QString m_cardFolder;
    std::optional<QString> m_remembered;
};

} // namespace pinwick

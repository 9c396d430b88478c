/*
 * Keeps the last folder twice: the copy in memory answers start during this run, and the
 * preferences carry it to the next.
 */
#include "manage/DocumentFolders.h"

#include <QFileInfo>

namespace pinwick {

DocumentFolders::DocumentFolders(
    Preferences preferences, QString fallback, QString cardFolder, std::optional<QString> remembered)
    : m_preferences(std::move(preferences))
    , m_fallback(std::move(fallback))
    , m_cardFolder(std::move(cardFolder))
    , m_remembered(std::move(remembered))
{ }

QString DocumentFolders::start() const
{
    // Tested on every call, since the folder can be deleted or unmounted between two saves.
    if (m_remembered && QFileInfo(*m_remembered).isDir())
        return *m_remembered;
    return m_fallback;
}

void DocumentFolders::remember(const QString& savedFile)
{
    m_remembered = QFileInfo(savedFile).absolutePath();
    m_preferences.setDocumentFolder(m_remembered);
}

} // namespace pinwick

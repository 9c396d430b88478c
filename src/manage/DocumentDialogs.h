#pragma once

#include "manage/DocumentMaker.h"
#include "platform/AlertPresenter.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <optional>

namespace pinwick {

// Why the save dialog refuses a destination; the dialog stays open.
struct SaveRefusal {
    QString message;
    QString detail;
    friend bool operator==(const SaveRefusal&, const SaveRefusal&) = default;
};

// The save dialog of Make Document: Qt's own dialog (not the desktop's, which
// has no hook to refuse a name), the formats in their order, Word first. Before
// it accepts it works out the file that will really be written (the extension
// added), refuses a Markdown file that would become a card, and asks before
// that file replaces another.
class DocumentSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    DocumentSaveDialog(
        const SaveRequest& request, std::shared_ptr<DocumentFolders> folders, QWidget* parent = nullptr);

    // Shows refusals and asks the replace question; tests record them.
    PresentAlert present = AlertPresenter::standard();

    // The format chosen in the format list.
    std::optional<DocumentFormat> chosenFormat() const;
    // The choice the dialog stands at now, if a name is typed.
    std::optional<SaveChoice> choice() const;

    static QString filter(DocumentFormat format);
    // The name in the name field once another format is chosen: a document
    // extension at its end becomes the format's; any other name stays whole.
    static QString renamed(const QString& name, DocumentFormat format);

public Q_SLOTS:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The name Qt's own dialog makes of it when the format changes.
    static QString cutByQt(const QString& name, DocumentFormat format);

    std::shared_ptr<DocumentFolders> m_folders;
    // The name as it stood when the format began to change.
    std::optional<QString> m_nameBefore;
    QPointer<QWidget> m_formatList;
    QPointer<QLineEdit> m_name;
};

namespace DocumentDialogs {

// The refusal for a file that would become a card in the notes folder.
std::optional<SaveRefusal> check(const QString& file, const QString& cardFolder);

// The order sheet and the save dialog, both modal to the window, which they
// hold weakly: a window that is gone answers none at once. Answers arrive on a
// later turn of the event loop, after the dialog has closed.
DocumentMaker::Dialogs live(QWidget* window, std::shared_ptr<DocumentFolders> folders);

} // namespace DocumentDialogs

} // namespace pinwick

#include "manage/DocumentDialogs.h"

#include "manage/MakeDocumentSheet.h"
#include "store/Library.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace pinwick {

namespace {

// Runs the body on a later turn of the event loop.
void afterCompletion(std::function<void()> body)
{
    QTimer::singleShot(0, qApp, std::move(body));
}

AlertSpec replaceQuestion(const QString& name)
{
    AlertSpec spec;
    spec.style = AlertSpec::Style::warning;
    spec.message = u"\u201C"_qs + name + u"\u201D already exists. Do you want to replace it?"_qs;
    spec.informative = u"A file with the same name already exists in that folder. Replacing it will "
                       u"overwrite its current contents."_qs;
    spec.buttons = {u"Cancel"_qs, u"Replace"_qs};
    spec.destructive = 1;
    spec.cancel = 0;
    return spec;
}

} // namespace

DocumentSaveDialog::DocumentSaveDialog(
    const SaveRequest& request, std::shared_ptr<DocumentFolders> folders, QWidget* parent)
    : QFileDialog(parent)
    , m_folders(std::move(folders))
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The question is ours, asked about the file that will really be written.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(u"Save Document"_qs);
    QStringList filters;
    for (const DocumentFormat format : request.formats)
        filters << filter(format);
    setNameFilters(filters);
    if (!filters.isEmpty())
        selectNameFilter(filters.first());
    setDirectory(request.folder);
    selectFile(request.name);
}

QString DocumentSaveDialog::filter(DocumentFormat format)
{
    return format == DocumentFormat::word ? u"Word Document (*.docx)"_qs : u"Markdown (*.md *.markdown)"_qs;
}

std::optional<DocumentFormat> DocumentSaveDialog::chosenFormat() const
{
    const QString chosen = selectedNameFilter();
    for (const DocumentFormat format : DocumentFormats::allCases) {
        if (chosen == filter(format))
            return format;
    }
    return std::nullopt;
}

std::optional<SaveChoice> DocumentSaveDialog::choice() const
{
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.first().isEmpty() || QFileInfo(files.first()).isDir())
        return std::nullopt;
    return SaveChoice::fromDialog(files.first(), chosenFormat());
}

void DocumentSaveDialog::accept()
{
    const std::optional<SaveChoice> picked = choice();
    if (!picked) {
        // A folder name opens the folder; Qt handles that.
        QFileDialog::accept();
        return;
    }
    if (const auto refusal = DocumentDialogs::check(picked->path, m_folders->cardFolder())) {
        AlertSpec spec;
        spec.style = AlertSpec::Style::warning;
        spec.message = refusal->message;
        spec.informative = refusal->detail;
        present(spec);
        return;
    }
    const QFileInfo target(picked->path);
    if (target.exists() || target.isSymLink()) {
        if (target.isDir()) {
            QFileDialog::accept();
            return;
        }
        if (present(replaceQuestion(target.fileName())) != 1)
            return;
    }
    QFileDialog::accept();
}

std::optional<SaveRefusal> DocumentDialogs::check(const QString& file, const QString& cardFolder)
{
    if (!Library::wouldBecomeCard(file, cardFolder))
        return std::nullopt;
    return SaveRefusal {u"Pinwick can't save a Markdown document there."_qs,
        u"A Markdown file in the Pinwick folder, Backlog or Archive becomes a card. Choose another folder, "
        u"or "
        u"save a Word document."_qs};
}

DocumentMaker::Dialogs DocumentDialogs::live(QWidget* window, std::shared_ptr<DocumentFolders> folders)
{
    const QPointer<QWidget> owner(window);
    DocumentMaker::Dialogs dialogs;
    dialogs.order = [owner](const DocumentDraft& draft, DocumentMaker::OrderReply reply) {
        if (!owner) {
            reply(std::nullopt);
            return;
        }
        auto* sheet = new MakeDocumentSheet(draft, nullptr, owner);
        const QPointer<MakeDocumentSheet> held(sheet);
        sheet->onEnd = [held, reply](const MakeDocumentSheet::Ending& ending) {
            if (held) {
                held->hide();
                held->deleteLater();
            }
            afterCompletion([reply, ending] { reply(ending.confirmed); });
        };
        QRect frame(QPoint(0, 0), sheet->size());
        frame.moveCenter(owner->frameGeometry().center());
        frame.moveTop(owner->geometry().top());
        sheet->move(frame.topLeft());
        sheet->show();
        sheet->raise();
        sheet->activateWindow();
    };
    dialogs.destination = [owner, folders](const SaveRequest& request, DocumentMaker::SaveReply reply) {
        if (!owner) {
            reply(std::nullopt);
            return;
        }
        auto* panel = new DocumentSaveDialog(request, folders, owner);
        panel->setWindowModality(Qt::WindowModal);
        const QPointer<DocumentSaveDialog> held(panel);
        QObject::connect(panel, &QDialog::finished, panel, [held, reply](int result) {
            std::optional<SaveChoice> choice;
            if (held && result == QDialog::Accepted)
                choice = held->choice();
            if (held)
                held->deleteLater();
            afterCompletion([reply, choice] { reply(choice); });
        });
        panel->open();
    };
    return dialogs;
}

} // namespace pinwick

/*
 * Shows the two dialogs of making a document and turns their endings into delayed replies. live
 * builds the callbacks: one opens the order sheet, the other a save dialog, whose accept tests the
 * path that choice works out before Qt's accept may close it. Apart from that, the save dialog
 * watches its format list and name field to undo Qt's rewriting of the name. m_nameBefore links
 * those watchers: it is set as a format change begins and used up by the next text change.
 */
#include "manage/DocumentDialogs.h"

#include "manage/MakeDocumentSheet.h"
#include "store/Library.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

// Runs the body on a later turn of the event loop.
void afterCompletion(std::function<void()> body)
{
    // A zero delay still waits until the caller has returned, so the reply doesn't run inside the
    // closing dialog's own callback. With qApp as the context it doesn't depend on the window
    // being alive.
    QTimer::singleShot(0, qApp, std::move(body));
}

AlertSpec replaceQuestion(const QString& name)
{
    AlertSpec spec;
    spec.style = AlertSpec::Style::warning;
    spec.message = u"\u201C"_s + name + u"\u201D already exists. Do you want to replace it?"_s;
    spec.informative = u"A file with the same name already exists in that folder. Replacing it will "
                       u"overwrite its current contents."_s;
    spec.buttons = {u"Cancel"_s, u"Replace"_s};
    // This and cancel are positions in buttons; accept goes on only when the alert answers 1,
    // Replace.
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
    // Set before the other properties, since the name and format widgets looked up below belong to
    // Qt's own dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The question is ours, asked about the file that will really be written.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(u"Save Document"_s);
    QStringList filters;
    for (const DocumentFormat format : request.formats)
        filters << filter(format);
    setNameFilters(filters);
    if (!filters.isEmpty())
        selectNameFilter(filters.first());
    setDirectory(request.folder);
    selectFile(request.name);

    // Qt's dialog swaps whatever follows the name's last dot for the format's
    // extension whenever a format is picked, even the one already chosen
    // ("plan v2.0 & notes" becomes "plan v2.md"); the name is put back as it
    // stood, with only a document extension swapped.
    auto* formats = findChild<QComboBox*>(u"fileTypeCombo"_s);
    auto* name = findChild<QLineEdit*>(u"fileNameEdit"_s);
    // Both object names are internal to Qt. If either widget isn't found the dialog still works,
    // but Qt's renaming stands.
    if (formats && name) {
        // Heard before Qt changes the name, which it does before `activated`: a new
        // format by keys or wheel changes the index first; a pick from the list, the
        // same format too, opens the list first.
        connect(
            formats, &QComboBox::currentIndexChanged, this, [this, name] { m_nameBefore = name->text(); });
        // The list opens in a window of its own, so its Show and Hide reach the dialog only
        // through an event filter.
        formats->view()->window()->installEventFilter(this);
        m_formatList = formats->view()->window();
        m_name = name;
        // Qt's renaming is over by now; dropping the name keeps later typing from being taken for
        // it.
        connect(formats, &QComboBox::activated, this, [this] { m_nameBefore.reset(); });
        connect(name, &QLineEdit::textChanged, this, [this, name](const QString& text) {
            // Taken and cleared in one step: setText below sends textChanged again, and that inner
            // call finds no name and returns.
            const std::optional<QString> before = std::exchange(m_nameBefore, std::nullopt);
            const std::optional<DocumentFormat> format = chosenFormat();
            // Acts only on exactly the text Qt's rewrite would give, so ordinary typing passes
            // through untouched.
            if (!before || !format || text != cutByQt(*before, *format))
                return;
            if (const QString kept = renamed(*before, *format); kept != text)
                name->setText(kept);
        });
    }
}

bool DocumentSaveDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_formatList && m_name) {
        if (event->type() == QEvent::Show) {
            m_nameBefore = m_name->text();
        } else if (event->type() == QEvent::Hide) {
            // A pick is activated right after the list hides; a list closed without one
            // leaves nothing to put back.
            QTimer::singleShot(0, this, [this] { m_nameBefore.reset(); });
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

QString DocumentSaveDialog::filter(DocumentFormat format)
{
    return format == DocumentFormat::word ? u"Word Document (*.docx)"_s : u"Markdown (*.md *.markdown)"_s;
}

namespace {

QString extensionOf(DocumentFormat format)
{
    return format == DocumentFormat::markdown ? u".md"_s : u".docx"_s;
}

} // namespace

QString DocumentSaveDialog::cutByQt(const QString& name, DocumentFormat format)
{
    // "v1.2 draft" has the suffix "2 draft", so 7 + 1 characters are chopped and Markdown gives
    // "v1.md". A name without a suffix is expected back unchanged.
    const QString suffix = QFileInfo(name).suffix();
    return suffix.isEmpty() ? name : name.chopped(suffix.size() + 1) + extensionOf(format);
}

QString DocumentSaveDialog::renamed(const QString& name, DocumentFormat format)
{
    for (const QString& extension : {u".docx"_s, u".md"_s, u".markdown"_s}) {
        // The size test leaves a name that is nothing but an extension, such as ".md", whole. For
        // Word, "report.markdown" becomes "report.docx", while "v1.2 draft" ends in none of the
        // three and stays.
        if (name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive))
            return name.chopped(extension.size()) + extensionOf(format);
    }
    return name;
}

std::optional<DocumentFormat> DocumentSaveDialog::chosenFormat() const
{
    // The format is found by comparing texts, so filter has to give a different string for each
    // format.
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
    // The path can differ from what was typed: "plan" with Word chosen becomes "plan.docx". accept
    // tests this path, and live reports the same one.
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
    // Comes before the replace question, so nobody is asked about a file that can't be saved
    // there. Returning without Qt's accept keeps the dialog open.
    if (const auto refusal = DocumentDialogs::check(picked->path, m_folders->cardFolder())) {
        AlertSpec spec;
        spec.style = AlertSpec::Style::warning;
        spec.message = refusal->message;
        spec.informative = refusal->detail;
        present(spec);
        return;
    }
    const QFileInfo target(picked->path);
    // exists follows a link and is false for one whose target is missing; isSymLink catches that
    // case, as the name is taken all the same.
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
    return SaveRefusal {u"Pinwick can't save a Markdown document there."_s,
        u"A Markdown file in the Pinwick folder, Backlog or Archive becomes a card. Choose another folder, "
        u"or "
        u"save a Word document."_s};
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
            // This callback is stored in the sheet and runs from one of its methods, so the sheet
            // may only be deleted later, not here.
            if (held) {
                held->hide();
                held->deleteLater();
            }
            afterCompletion([reply, ending] { reply(ending.confirmed); });
        };
        // Centred on the window's outer frame, with its top where the window's content begins:
        // frameGeometry counts the title bar, geometry leaves it out.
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
        // finished is sent for accept and reject alike, so both ways reply. The choice is read
        // here, while the dialog's fields still exist.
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

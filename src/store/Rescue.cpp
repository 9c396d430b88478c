#include "store/Rescue.h"

#include "fs/Folders.h"
#include "store/CardFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace pinwick {

namespace {

const QString prefix = QStringLiteral("pinwick-unsaved-");
const QString suffix = QStringLiteral(".json");
// What mkdtemp replaces in a place's name.
const QString freshName = QStringLiteral("XXXXXX");
// What a file that could not be read is renamed to: a name no start reads.
const QString setAsidePrefix = QStringLiteral("pinwick-unreadable-");
// Far more than the unsaved cards of a desk come to (several cards of the largest size still fit); a
// larger file is not one of ours and is never read into memory.
constexpr qint64 largestRescueFile = 256 * 1024 * 1024;

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b) || resolvedPath(a) == resolvedPath(b);
}

QJsonObject encoded(const Rescue::Card& card)
{
    QJsonObject object {{QStringLiteral("card"), card.id.rawValue},
        {QStringLiteral("text"), card.note.markdown()},
        {QStringLiteral("color"), CardColors::rawValue(card.color)}};
    if (card.saved)
        object.insert(QStringLiteral("saved"), *card.saved);
    return object;
}

std::optional<Rescue::Card> decoded(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (!text.isString())
        return std::nullopt;
    Rescue::Card card;
    card.id = CardID(object.value(QStringLiteral("card")).toString());
    card.note = Note::fromMarkdown(text.toString());
    card.color
        = CardColors::named(object.value(QStringLiteral("color")).toString()).value_or(CardColor::clay);
    if (const QJsonValue saved = object.value(QStringLiteral("saved")); saved.isString())
        card.saved = saved.toString();
    return card;
}

// Renamed without replacing anything; none when no name could be had.
std::optional<QString> setAside(FileSystem& files, const QString& place, const QString& name)
{
    const QString rest = name.sliced(prefix.size()).chopped(suffix.size());
    for (int n = 1; n <= 100; ++n) {
        const QString as = QDir::cleanPath(
            place + u'/' + setAsidePrefix + rest + (n == 1 ? QString() : u'-' + QString::number(n)) + suffix);
        const FsStatus renamed = files.renameWithoutReplacing(QDir::cleanPath(place + u'/' + name), as);
        if (renamed.ok())
            return as;
        // Gone already: another desk's start set it aside first.
        if (renamed.code() == ENOENT)
            return std::nullopt;
        if (renamed.code() != EEXIST) {
            cardfiles::logFailure(QStringLiteral("Could not set aside ") + place + u'/' + name
                + QStringLiteral(": ") + renamed.description());
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

Rescue::Rescue(QString notesFolder, std::shared_ptr<FileSystem> files)
    : m_folder(std::move(notesFolder))
    , m_files(std::move(files))
{ }

std::optional<QString> Rescue::keep(const QList<Card>& cards, const QStringList& places, const QDateTime& now)
{
    QJsonArray list;
    for (const Card& card : cards)
        list.append(encoded(card));
    const QByteArray bytes
        = QJsonDocument(QJsonObject {{QStringLiteral("folder"), m_folder}, {QStringLiteral("cards"), list}})
              .toJson(QJsonDocument::Compact);
    const QString name = prefix + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) + u'-'
        + QString::number(::getpid()) + suffix;
    for (QString place : places) {
        if (place.isEmpty())
            continue;
        bool fresh = false;
        if (place.endsWith(freshName)) {
            // In a shared folder a name nobody can have taken: no link or folder of another user's there.
            QByteArray name = QFile::encodeName(place);
            if (!::mkdtemp(name.data())) {
                cardfiles::logFailure(QStringLiteral("Could not make a folder of a fresh name as ") + place
                    + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
                continue;
            }
            place = QFile::decodeName(name);
            fresh = true;
        }
        if (const FsStatus made = m_files->makeFolder(place); !made.ok()) {
            cardfiles::logFailure(
                QStringLiteral("Could not make ") + place + QStringLiteral(": ") + made.description());
            continue;
        }
        const QString file = QDir::cleanPath(place + u'/' + name);
        // A name taken (another end in the same millisecond) is never replaced. The cards' text is the
        // user's alone, whatever the umask or the mode of a place that was there already.
        if (const FsStatus wrote = m_files->createPrivately(file, bytes); !wrote.ok()) {
            cardfiles::logFailure(
                QStringLiteral("Could not write ") + file + QStringLiteral(": ") + wrote.description());
            if (fresh)
                ::rmdir(QFile::encodeName(place).constData()); // empty, and nobody else's to look in
            continue;
        }
        return file;
    }
    return std::nullopt;
}

QList<Rescue::Kept> Rescue::find(const QStringList& places, QList<SetAside>* setAsideFiles)
{
    QList<Kept> found;
    for (const QString& place : places) {
        const auto listing = m_files->list(place);
        if (!listing.ok())
            continue;
        for (const DirEntry& entry : listing->entries) {
            if (!entry.name.startsWith(prefix) || !entry.name.endsWith(suffix))
                continue;
            const QString file = QDir::cleanPath(place + u'/' + entry.name);
            const auto bytes = m_files->read(file, largestRescueFile);
            // Only what cannot be cards is set aside: a file that could not be read now (no
            // access, not a regular file) may be read another time.
            if (!bytes.ok() && bytes.status().code() != EFBIG)
                continue;
            const QJsonObject object = bytes.ok() ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
            const QJsonValue folder = object.value(QStringLiteral("folder"));
            const QJsonValue cards = object.value(QStringLiteral("cards"));
            if (!folder.isString() || !cards.isArray()) {
                // Read again at every start it would cost as much each time, and tell nothing.
                if (const std::optional<QString> as = setAside(*m_files, place, entry.name);
                    as && setAsideFiles)
                    setAsideFiles->append({file, *as});
                continue;
            }
            if (!sameFolder(folder.toString(), m_folder))
                continue;
            Kept kept {file, {}};
            bool whole = true;
            for (const QJsonValue& value : cards.toArray()) {
                std::optional<Card> card = decoded(value);
                if (!card) {
                    whole = false;
                    break;
                }
                kept.cards.append(std::move(*card));
            }
            // A card that cannot be read would go with the file once the others are saved: the file is
            // set aside whole, as the files above.
            if (!whole) {
                if (const std::optional<QString> as = setAside(*m_files, place, entry.name);
                    as && setAsideFiles)
                    setAsideFiles->append({file, *as});
                continue;
            }
            found.append(std::move(kept));
        }
    }
    // The names begin with the time: oldest first, whichever place holds them.
    std::stable_sort(found.begin(), found.end(),
        [](const Kept& a, const Kept& b) { return a.file.section(u'/', -1) < b.file.section(u'/', -1); });
    return found;
}

void Rescue::release(const QStringList& files)
{
    for (const QString& file : files) {
        if (const FsStatus removed = m_files->remove(file); !removed.ok() && removed.code() != ENOENT)
            cardfiles::logFailure(
                QStringLiteral("Could not remove ") + file + QStringLiteral(": ") + removed.description());
    }
}

QString Rescue::stateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path is to be ignored, as the XDG base directory rules say.
    if (!state.startsWith(u'/'))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/pinwick"));
}

} // namespace pinwick

#include "store/Rescue.h"

#include "fs/Folders.h"
#include "store/CardFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <unistd.h>

namespace pinwick {

namespace {

const QString prefix = QStringLiteral("pinwick-unsaved-");
const QString suffix = QStringLiteral(".json");
// Many cards of the largest size still fit; a file larger than this is not ours.
constexpr qint64 largestRescueFile = 512 * 1024 * 1024;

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
    for (const QString& place : places) {
        if (place.isEmpty())
            continue;
        if (const FsStatus made = m_files->makeFolder(place); !made.ok()) {
            cardfiles::logFailure(
                QStringLiteral("Could not make ") + place + QStringLiteral(": ") + made.description());
            continue;
        }
        const QString file = QDir::cleanPath(place + u'/' + name);
        // A name taken (another end in the same millisecond) is never replaced.
        if (const FsStatus wrote = m_files->createWithoutReplacing(file, bytes); !wrote.ok()) {
            cardfiles::logFailure(
                QStringLiteral("Could not write ") + file + QStringLiteral(": ") + wrote.description());
            continue;
        }
        return file;
    }
    return std::nullopt;
}

QList<Rescue::Kept> Rescue::find(const QStringList& places)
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
            if (!bytes.ok())
                continue;
            const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
            if (!sameFolder(object.value(QStringLiteral("folder")).toString(), m_folder))
                continue;
            Kept kept {file, {}};
            for (const QJsonValue& value : object.value(QStringLiteral("cards")).toArray()) {
                if (std::optional<Card> card = decoded(value))
                    kept.cards.append(std::move(*card));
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

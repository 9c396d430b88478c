#include "store/CardFileName.h"

#include "text/Text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace pinwick::CardFileName {

namespace {

bool digits(QStringView s, qsizetype from, qsizetype count)
{
    for (qsizetype i = from; i < from + count; ++i) {
        if (!text::isAsciiDigit(s[i]))
            return false;
    }
    return true;
}

// A cluster that separates words: white space at its start, or any control character.
bool isGap(QStringView cluster)
{
    if (text::isWhiteSpaceAt(cluster, 0))
        return true;
    for (qsizetype i = 0; i < cluster.size(); ++i) {
        if (QChar::category(text::codePointAt(cluster, i)) == QChar::Other_Control)
            return true;
    }
    return false;
}

// The invisible marks that turn the direction of the text around them: in a file name they show a
// different name or extension than the file has, so they leave no trace there.
bool isDirectionFormat(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F
        || u == 0x061C;
}

// ".sync-conflict-", a date, a time and the short name of the device, before the extension if any.
QRegularExpressionMatch conflictMark(const QString& fileName)
{
    static const QRegularExpression mark(
        QStringLiteral("\\.sync-conflict-([0-9]{8})-([0-9]{6})-[A-Z0-9]{7}(\\.[^.]+)?$"));
    QRegularExpressionMatch found = mark.match(fileName);
    if (found.hasMatch() && found.capturedStart() == 0)
        return {};
    return found;
}

} // namespace

bool isID(QStringView s)
{
    // yyyy-MM-dd HHmmss, then optionally " " and one or more digits.
    if (s.size() < 17)
        return false;
    if (!digits(s, 0, 4) || s[4] != u'-' || !digits(s, 5, 2) || s[7] != u'-' || !digits(s, 8, 2)
        || s[10] != u' ' || !digits(s, 11, 6))
        return false;
    if (s.size() == 17)
        return true;
    return s[17] == u' ' && s.size() > 18 && digits(s, 18, s.size() - 18);
}

QString title(QStringView header)
{
    QString replaced = header.toString();
    replaced.replace(u'/', u'-').replace(u':', u'-');
    replaced.removeIf(isDirectionFormat);

    // Clusters kept, with one space wherever gaps were between two of them.
    QStringList clusters;
    bool gap = false;
    const QList<qsizetype> bounds = text::graphemeBoundaries(replaced);
    for (qsizetype k = 1; k < bounds.size(); ++k) {
        const QStringView cluster = QStringView(replaced).sliced(bounds[k - 1], bounds[k] - bounds[k - 1]);
        if (isGap(cluster)) {
            gap = true;
            continue;
        }
        if (gap && !clusters.isEmpty())
            clusters.append(QStringLiteral(" "));
        gap = false;
        clusters.append(cluster.toString());
    }

    // Never a hidden file.
    qsizetype start = 0;
    while (start < clusters.size() && (clusters[start] == u"." || clusters[start] == u" "))
        ++start;
    clusters = clusters.mid(start);

    if (clusters.size() > 60) {
        const bool breaksAtSpace = clusters[60] == u" ";
        clusters = clusters.mid(0, 60);
        if (!breaksAtSpace) {
            const qsizetype space = clusters.lastIndexOf(QStringLiteral(" "));
            if (space >= 0)
                clusters = clusters.mid(0, space);
        }
    }

    qsizetype bytes = 0;
    for (const QString& c : clusters)
        bytes += c.toUtf8().size();
    while (bytes > 200 && !clusters.isEmpty())
        bytes -= clusters.takeLast().toUtf8().size();

    const QString joined = clusters.join(QString());
    const QString result = text::trimSpacesAndTabs(joined).toString();
    return result.isEmpty() ? QStringLiteral("Untitled") : result;
}

Parsed parse(const QString& stem)
{
    const qsizetype at = stem.lastIndexOf(separator);
    if (at >= 0) {
        const QString tail = stem.sliced(at + separator.size());
        if (isID(tail))
            return {CardID(tail), true};
    }
    return {CardID(stem), isID(stem)};
}

QString stem(const CardID& id, QStringView header)
{
    if (!isID(id.rawValue))
        return id.rawValue;
    return title(header) + separator.toString() + id.rawValue;
}

QMap<CardID, QString> ids(const QStringList& stems)
{
    struct Entry {
        const QString* stem;
        Parsed parsed;
        bool bare; // named by an identity alone
    };
    QList<Entry> entries;
    entries.reserve(stems.size());
    // How many stems claim each identity: only those claimed twice need the order below.
    QHash<CardID, int> claims;
    claims.reserve(stems.size());
    for (const QString& s : stems) {
        Parsed p = parse(s);
        const bool bare = p.isPinwickNamed && p.id.rawValue == s;
        if (p.isPinwickNamed)
            ++claims[p.id];
        entries.append({&s, std::move(p), bare});
    }
    // Of the stems claiming one identity, the one named by it alone wins, then the one first in
    // code-point order; the others are known by their whole stems.
    QHash<CardID, const Entry*> winners;
    for (const Entry& e : std::as_const(entries)) {
        if (!e.parsed.isPinwickNamed || claims.value(e.parsed.id) < 2)
            continue;
        const Entry*& winner = winners[e.parsed.id];
        if (!winner || (e.bare && !winner->bare)
            || (e.bare == winner->bare && text::codePointLess(*e.stem, *winner->stem)))
            winner = &e;
    }
    QList<std::pair<CardID, QString>> pairs;
    pairs.reserve(entries.size());
    for (const Entry& e : std::as_const(entries)) {
        const bool wins
            = e.parsed.isPinwickNamed && (claims.value(e.parsed.id) < 2 || winners.value(e.parsed.id) == &e);
        pairs.append({wins ? e.parsed.id : CardID(*e.stem), *e.stem});
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QMap<CardID, QString> result;
    for (const auto& [id, stem] : std::as_const(pairs))
        result.insert(result.cend(), id, stem);
    return result;
}

std::optional<QString> conflictOf(const QString& fileName)
{
    const QRegularExpressionMatch found = conflictMark(fileName);
    if (!found.hasMatch())
        return std::nullopt;
    return fileName.left(found.capturedStart()) + found.captured(3);
}

std::optional<CardID> conflictMoment(const QString& fileName)
{
    const QRegularExpressionMatch found = conflictMark(fileName);
    if (!found.hasMatch())
        return std::nullopt;
    const QString date = found.captured(1);
    return CardID(date.left(4) + u'-' + date.mid(4, 2) + u'-' + date.mid(6, 2) + u' ' + found.captured(2));
}

} // namespace pinwick::CardFileName

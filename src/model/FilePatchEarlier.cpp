// What a save knows of a note's earlier files, and the lines it gives back from them.

#include "model/FilePatchParts.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace pinwick::CardMarkdown {

// Where each reading of a line is in the file, outside code, so that a save
// finds the nearest in a step however often a line is in the file.
class EarlierLines {
public:
    // Read anew.
    explicit EarlierLines(QString file)
        : m_file(std::move(file))
    {
        const FileLines lines = fileLines(m_file);
        BodyReader reader(true);
        LevelTidier tidier;
        m_lines = lines.body;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            BodyLine read = reader.read(m_lines[i].text);
            const LineShape shape = tidier.next(read.shape);
            if (!read.whole)
                add(i, shape, std::move(read.read));
        }
    }

    // As a save read it, `lines` being its body lines.
    EarlierLines(QString file, const QList<patch::OldLine>& lines)
        : m_file(std::move(file))
    {
        m_lines.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            m_lines.append(lines[i].file);
            if (!lines[i].read.whole)
                add(i, lines[i].shape, lines[i].read.read);
        }
    }

    // The line that reads as `line`, the nearest to line `k`; of two as
    // near, the one after it.
    const FileLine* nearest(const Line& line, qsizetype k) const
    {
        const auto found = m_byText.constFind(line.text());
        if (found == m_byText.constEnd())
            return nullptr;
        for (const Reading& reading : *found) {
            if (reading.shape != line.shape() || reading.ends != line.runEnds())
                continue;
            const std::vector<qsizetype>& at = reading.at;
            const auto after = std::lower_bound(at.begin(), at.end(), k);
            const bool takeAfter
                = after != at.end() && (after == at.begin() || *after - k <= k - *std::prev(after));
            return &m_lines[takeAfter ? *after : *std::prev(after)];
        }
        return nullptr;
    }

private:
    void add(qsizetype i, LineShape shape, Inline read)
    {
        QList<Reading>& readings = m_byText[std::move(read.text)];
        for (Reading& reading : readings) {
            if (reading.shape == shape && reading.ends == read.ends) {
                reading.at.push_back(i);
                return;
            }
        }
        readings.append({shape, std::move(read.ends), {i}});
    }

    // The lines of one text that read alike, in order.
    struct Reading {
        LineShape shape;
        QList<Line::RunEnd> ends;
        std::vector<qsizetype> at;
    };

    QString m_file; // the text the lines are views of
    QList<FileLine> m_lines;
    QHash<QString, QList<Reading>> m_byText;
};

std::shared_ptr<const EarlierLines> EarlierReads::find(const QString& file) const
{
    const std::lock_guard lock(m_lock);
    for (const Kept& kept : m_kept) {
        // Kept here, the text cannot change in place: the same data is the same text.
        if (kept.file.constData() == file.constData() && kept.file.size() == file.size())
            return kept.lines;
    }
    return nullptr;
}

void EarlierReads::keep(
    const QString& file, std::shared_ptr<const EarlierLines> lines, const QStringList& files)
{
    const std::lock_guard lock(m_lock);
    m_kept.removeIf([&](const Kept& kept) {
        return std::none_of(files.begin(), files.end(), [&](const QString& f) {
            return f.constData() == kept.file.constData() && f.size() == kept.file.size();
        });
    });
    m_kept.append({file, std::move(lines)});
}

namespace patch {

// Changed lines, and lines kept at another level, that read as a line of
// an earlier file did, outside code: that line's bytes, from the latest
// file that has it, the nearest to its place there. A line of code is
// written as it stands anyway.
void Patch::restoreLines()
{
    const qsizetype n = m_note.body.size();
    m_restored = QList<std::optional<FileLine>>(n);
    const auto wants = [&](qsizetype k) {
        const qsizetype j = m_matching.kept[k];
        return (j < 0 || m_old[j].shape != m_note.body[k].shape()) && !m_fresh[k].written.whole
            && !m_restored[k];
    };
    qsizetype wanted = 0;
    for (qsizetype k = 0; k < n; ++k)
        wanted += wants(k) ? 1 : 0;
    for (qsizetype e = m_earlier.size() - 1; e >= 0 && wanted > 0; --e) {
        const std::shared_ptr<const EarlierLines> file = earlierLines(m_earlier[e]);
        m_earlierLines.push_back(file);
        for (qsizetype k = 0; k < n; ++k) {
            if (!wants(k))
                continue;
            if (const FileLine* line = file->nearest(m_note.body[k], k)) {
                m_restored[k] = *line;
                // Changed from the line it was kept as, should these bytes not read right.
                if (m_matching.kept[k] >= 0) {
                    m_matching.from[k] = m_matching.kept[k];
                    m_matching.kept[k] = -1;
                }
                --wanted;
            }
        }
    }
}

// What an earlier file reads as: as kept, as read for this save when it
// is the file saved over, else read now.
std::shared_ptr<const EarlierLines> Patch::earlierLines(const QString& file) const
{
    if (m_reads) {
        if (std::shared_ptr<const EarlierLines> kept = m_reads->find(file))
            return kept;
    }
    const std::shared_ptr<const EarlierLines> lines = file == m_source
        ? std::make_shared<const EarlierLines>(m_source, m_old)
        : std::make_shared<const EarlierLines>(file);
    if (m_reads)
        m_reads->keep(file, lines, m_earlier);
    return lines;
}

} // namespace patch

} // namespace pinwick::CardMarkdown

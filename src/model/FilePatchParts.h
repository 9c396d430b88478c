#pragma once

// What the files of a save over a file (FilePatch*.cpp) share: the file's
// lines as read, the pieces a save writes, and the Patch whose parts they hold.

#include "model/FilePatch.h"
#include "model/InlineMarkdown.h"
#include "model/ListRules.h"
#include "model/NoteReader.h"
#include "model/NoteWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace pinwick::CardMarkdown::patch {

// How a file numbers a list: as a card counts (1, 2, 3), every item 1, or
// with numbers of its own, which stay as written.
enum class Numbering { counted, ones, own };

// What a line of a fenced block reads as once no fence holds it.
struct OutOfCode {
    LineKind kind;
    Inline read;
};

// A body line of the file as the reader read it.
struct OldLine {
    FileLine file;
    BodyLine read;
    LineShape shape; // levels tidied, as the card has it
    int number = -1; // a numbered item's number as written
    Numbering numbering = Numbering::counted; // of the list a numbered item is in
    std::optional<OutOfCode> outOfCode; // for a line of a fenced block
};

// A line's content as written, and what it reads as, unit by unit.
struct WrittenText {
    QStringView written;
    QString text;
    QList<Style> styles;
    UnitSources sources;
};

// Which line of the file each note line is, when it is that line unchanged
// (`kept`), or which line it was changed from (`from`); -1 for neither. A
// changed line starts as line `head` did and ends as line `tail` did: the
// line it came from, or the two halves of a line split by Return, or the
// two lines a Backspace joined.
struct Matching {
    QList<qsizetype> kept;
    QList<qsizetype> from;
    QList<qsizetype> head;
    QList<qsizetype> tail;
};

// The form of a list line as written: its indentation, its marker's
// characters and how wide the marker is.
struct ListForm {
    QString indent;
    MarkerForm marker;
    bool numbered = false;
    qsizetype markerWidth = 2;
    bool underParent = false; // indented from the form its parent is written with now
    friend bool operator==(const ListForm&, const ListForm&) = default;
};

// One line of the file being written.
struct Piece {
    QString text;
    QStringView end;
    std::optional<ListForm> form; // for a list line
    LineShape shape;
    bool code = false; // written as code, as it stands
    // A line as the file has it: its indentation follows the content column
    // of the item it lies under.
    bool follows = false;
    qsizetype column = -1; // the content column its marker had in the file, or -1
    // Indented otherwise than the card has it, so that it stays in the item
    // or code block it lay in: the card reads it anew from its bytes.
    bool reindented = false;
    friend bool operator==(const Piece&, const Piece&) = default;
};

// How far from the file a changed line is written: 0 keeps its marker and
// the spelling around the change, 1 writes its text anew, 2 also its marker,
// 3 writes the line as a card does with no file behind it.
constexpr int lastTry = 3;

// What a line needs so that it, and the lines after it, read back as the
// card has them.
struct Needs {
    int attempt = -1; // -1: an unchanged line kept as written
    bool counted = false; // its number as the card counts, whatever the file's list did
    bool asText = false; // written as text where it would open code that other lines do not hold
};

// FilePatchMatching.cpp
bool sameLine(const OldLine& old, const Line& line);
qsizetype sharedSuffix(QStringView a, QStringView b);
Matching match(const QList<OldLine>& old, const QList<Line>& body);

// FilePatchSpelling.cpp
QList<Style> unitStyles(qsizetype size, const QList<Line::RunEnd>& ends);
WrittenText writtenWhole(QStringView written);
WrittenText writtenInline(QStringView written);
WrittenText writtenContent(const OldLine& old);
std::optional<QString> spliced(
    const WrittenText* head, const WrittenText* tail, const WrittenText& now, bool styles);

// FilePatchLists.cpp
std::optional<ListForm> listFormOf(QStringView raw);

// FilePatchColumns.cpp
qsizetype contentColumn(QStringView raw);

// One save over one file. Its parts live in the file named above each group.
class Patch {
public:
    Patch(const Note& note, const QString& source, const QStringList& earlier, EarlierReads* reads);
    bool unchanged() const;
    QString write();

private:
    // FilePatch.cpp: the main loop, and each line's bytes.
    bool repiece(QList<Piece>& pieces, qsizetype bodyStart);
    template <typename Wrong>
    bool openCode(
        const Wrong& wrong, const QList<qsizetype>& misread, const QList<Piece>& pieces, qsizetype bodyStart);
    template <typename Wrong>
    bool mendUnchanged(
        const Wrong& wrong, const QList<qsizetype>& misread, const QList<Piece>& pieces, qsizetype bodyStart);
    qsizetype sourceOf(qsizetype k) const;
    QStringView splitCodeIndent(qsizetype k) const;
    void writeFresh();
    void assemble(int titleTry, QList<Piece>& pieces, qsizetype& bodyStart) const;
    Piece bodyPiece(qsizetype k, const QList<Piece>& before, qsizetype bodyStart) const;
    QString joined(QList<Piece> pieces, qsizetype bodyStart, QList<bool>* reindented = nullptr) const;
    QString title(int attempt) const;
    Piece changedLine(qsizetype k, const Needs& needs, const QList<Piece>& before, qsizetype bodyStart) const;

    // FilePatchLists.cpp
    void numberOldLists();
    const OldLine* numberedSource(qsizetype k) const;
    Numbering numberingAt(qsizetype k) const;
    std::optional<int> numberOf(qsizetype k) const;
    QString withNumber(qsizetype k, QStringView raw) const;
    ListForm listForm(qsizetype k, const OldLine* old, const QList<Piece>& before, qsizetype bodyStart) const;
    static QString markerOf(const Line& line, int number, const ListForm& form);

    // FilePatchColumns.cpp
    void followContentColumns(QList<Piece>& pieces, qsizetype bodyStart) const;
    bool followEarlier(QList<Piece>& pieces, qsizetype item, qsizetype end) const;

    // FilePatchBreaks.cpp
    static qsizetype lineAfter(const QString& file, qsizetype at);
    void dropLoneBreaks(QList<Piece>& pieces, qsizetype bodyStart) const;
    bool endedParagraphEarlier(QStringView bytes) const;
    bool endedParagraph(const FileLine& line) const;
    bool endsParagraph(qsizetype j) const;
    void restoreBreaks();
    void placeBreaks();

    // FilePatchEarlier.cpp
    void restoreLines();
    std::shared_ptr<const EarlierLines> earlierLines(const QString& file) const;

    struct Fresh {
        QString text;
        WrittenLine written;
        std::optional<int> number;
    };

    const Note& m_note;
    const QStringList& m_earlier;
    EarlierReads* const m_reads;
    const QString& m_source;
    const FileLines m_file;
    const QStringView m_end;
    QList<OldLine> m_old;
    Matching m_matching;
    QList<Fresh> m_fresh;
    QList<Needs> m_needs;
    QList<qsizetype> m_breakTo; // per file line: the note line its hard break goes to, or -1
    QList<std::optional<FileLine>> m_restored; // per note line: its bytes in an earlier file
    std::vector<std::shared_ptr<const EarlierLines>> m_earlierLines; // what m_restored's views are in
    QStringList m_breakBack; // per note line: the marks of a hard break it gets back, or empty
    QList<qsizetype> m_touched; // the lines whose needs changed since the pieces were made
};

} // namespace pinwick::CardMarkdown::patch

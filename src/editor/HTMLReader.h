#pragma once

#include "model/Note.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <variant>

namespace pinwick {

// A small tolerant HTML reader for pasted text: lists, items, checkboxes,
// paragraphs, bold and italic. Everything else is ignored; nothing fails.
namespace HTMLReader {

struct StartTag {
    QString name; // lower-cased
    QMap<QString, QString> attributes; // lower-cased names, decoded values
    friend bool operator==(const StartTag&, const StartTag&) = default;
};
struct EndTag {
    QString name;
    friend bool operator==(const EndTag&, const EndTag&) = default;
};
struct Text {
    QString text; // decoded
    friend bool operator==(const Text&, const Text&) = default;
};
using Token = std::variant<StartTag, EndTag, Text>;

QList<Line> lines(QStringView html);
QList<Token> tokens(QStringView html);
// Character references; "&#0;" gives U+FFFD, never a NUL.
QString decode(QStringView text);

class Builder {
public:
    void take(const Token& token);
    void add(QStringView text);
    void flush();
    bool hasContent() const { return m_contentRuns > 0; }
    // Closes the items left open at the end and gives the lines.
    QList<Line> finish();

    static Style style(QStringView tag, const std::optional<QString>& css);

private:
    struct Item {
        LineShape shape;
        qsizetype depth = 0;
        bool emitted = false;
        bool holdsList = false;
    };

    void start(const StartTag& tag);
    void end(const QString& name);
    void closeItemsAtDepth();
    void popItem();
    void appendRun(const QString& text);
    Style currentStyle() const;

    QList<Line> m_lines;
    QList<LineKind> m_lists;
    QList<Item> m_items;
    // The open inline tags. Only the union of their styles is ever read and an
    // end tag removes the latest entry of its own name, so one stack per name
    // and two counters give the same answers in constant time.
    QHash<QString, QList<Style>> m_styles;
    int m_boldCount = 0;
    int m_italicCount = 0;
    QList<Run> m_runs;
    qsizetype m_contentRuns = 0; // runs holding a character that is not white space
    int m_skipping = 0;
    int m_preformatted = 0;
};

} // namespace HTMLReader

} // namespace pinwick

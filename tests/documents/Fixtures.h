/*
 * Builds the model values that the document tests feed to the writers: styled runs go into lines,
 * lines into sections and sections into a document. The line builders that take a string wrap it
 * in one plain run. A further builder makes a note full of characters that are awkward in XML.
 */
#pragma once

#include "documents/Document.h"

#include <QList>
#include <QString>

using namespace Qt::StringLiterals;

// Small builders for card lines, so that a test's lines read like the card.
namespace pinwick::test {

inline Run plain(const QString& text)
{
    return {text, Style::plain};
}
inline Run bold(const QString& text)
{
    return {text, Style::bold};
}
inline Run italic(const QString& text)
{
    return {text, Style::italic};
}
inline Run boldItalic(const QString& text)
{
    return {text, Style::bold | Style::italic};
}

// The other line builders end here. level counts from 0, the outermost list level.
inline Line line(LineKind kind, int level, const QList<Run>& runs)
{
    return Line(LineShape {kind, Level {level}}, runs);
}
inline Line textLine(const QString& s)
{
    return line(LineKind::text(), 0, {plain(s)});
}
inline Line textLine(const QList<Run>& runs)
{
    return line(LineKind::text(), 0, runs);
}
inline Line bullet(const QString& s, int level = 0)
{
    return line(LineKind::bullet(), level, {plain(s)});
}
inline Line numbered(const QString& s, int level = 0)
{
    return line(LineKind::numbered(), level, {plain(s)});
}
inline Line todo(const QString& s, bool done, int level = 0)
{
    return line(LineKind::todo(done), level, {plain(s)});
}

// std::nullopt makes an untitled card, which is not the same value as a heading with an empty
// string.
inline Document::Section section(std::optional<QString> heading, const QList<Line>& body)
{
    return {std::move(heading), body};
}

inline Document document(const QString& title, const QList<Document::Section>& sections)
{
    Document d;
    d.title = title;
    d.sections = sections;
    return d;
}

// A card that holds what XML may not carry and what needs escaping.
inline Note hostileCard()
{
    QString nasty = u"bell\u0007 nul"_s;
    nasty += QChar(0); // a NUL inside the text
    nasty += u" lone"_s + QChar(0xD800) + u" low"_s + QChar(0xDC00)
        + u" ]]> & <tag> \"q\" 'a' 😀 \uFFFE\uFFFF end"_s;
    Note note;
    note.header = u"Odd & <card> ]]> 😀"_s;
    note.body = {textLine(nasty), line(LineKind::bullet(), 0, {bold(u"b & 😀"_s), plain(u" \u001B]]>"_s)})};
    return note;
}

} // namespace pinwick::test

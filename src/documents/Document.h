#pragma once

#include "model/Note.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace pinwick {

// What a set of cards becomes in a Word or Markdown document: a title and one
// section per card that has something to say.
struct Document {
    struct Section {
        std::optional<QString> heading; // never empty when present
        QList<Line> body;
        friend bool operator==(const Section&, const Section&) = default;
    };

    QString title; // one line; may be empty
    QList<Section> sections;

    Document() = default;
    // Blank cards give no section.
    Document(const QString& title, const QList<Note>& cards);

    // The one-line form of a title: chips as words, line breaks as spaces,
    // spaces and tabs trimmed at both ends. May be empty.
    static QString heading(const QString& title);

    // Chips turned into the words they stand for; styles stay with their runs.
    static QList<Run> spoken(const QList<Run>& runs);
    // Every line break (CR LF counting as one) becomes one space.
    static QString oneLine(QStringView text);

    friend bool operator==(const Document&, const Document&) = default;
};

} // namespace pinwick

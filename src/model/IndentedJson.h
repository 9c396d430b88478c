#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>

namespace pinwick {

// Writes a JSON document in the indented form of Qt's JSON writer, byte for byte, without
// building the document first: the desk's and the shelves' files list thousands of cards, and
// building them as JSON values costs many times the writing. Keys are written in the order given:
// the caller gives them sorted, as Qt's objects keep them.
class IndentedJson {
public:
    // Room for the document, to grow it less often.
    void reserve(qsizetype bytes);
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // The next member of the object, an ASCII name; its value follows.
    void key(const char* name);
    void string(QStringView text);
    void integer(qint64 value);
    // Integral values that fit 64 bits as integers, others in their shortest form, and neither
    // infinities nor NaN (null), as Qt stores and writes them.
    void number(double value);
    void boolean(bool value);
    // The document, ending in a line break.
    QByteArray finished();

private:
    void item();
    void open(char bracket);
    void close(char bracket);

    QByteArray m_out;
    // Per open container: whether nothing is in it yet.
    QList<bool> m_empty;
    bool m_afterKey = false;
};

} // namespace pinwick

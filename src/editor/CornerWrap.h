#pragma once

#include <QObject>

class QTextDocument;

namespace pinwick {

// Wraps the title around the card's corner buttons. Qt lays every line of a
// block out at one width, so the title's right margin keeps the buttons'
// room on all of its lines; this gives that room back to the lines that lie
// below the buttons, each time Qt lays the title out again.
class CornerWrap : public QObject {
public:
    explicit CornerWrap(QTextDocument& document);

    // How far the buttons reach down from the top of the document; lines
    // that start above it keep the title's narrow width.
    void setDepth(qreal depth);
    qreal depth() const { return m_depth; }

    // Lays the title out again when Qt's layout of it is the narrow one.
    void fit();

private:
    QTextDocument& m_document;
    qreal m_depth = 0;
    bool m_fitting = false;
};

} // namespace pinwick

#include "editor/CornerWrap.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>

namespace pinwick {

namespace {

// Re-flows the document from a position on without touching the blocks
// before it: Qt then keeps their lines and stacks the blocks after them.
// Only the layout's own change notice can do that; the document's would
// merge with the edit in progress and throw the title's lines away.
struct LayoutAccess : QAbstractTextDocumentLayout {
    using QAbstractTextDocumentLayout::documentChanged;
};

void reflowFrom(QAbstractTextDocumentLayout* layout, int position)
{
    const auto changed = &LayoutAccess::documentChanged;
    (layout->*changed)(position, 0, 0);
}

} // namespace

CornerWrap::CornerWrap(QTextDocument& document)
    : QObject(&document)
    , m_document(document)
{
    connect(document.documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { fit(); });
}

void CornerWrap::setDepth(qreal depth)
{
    if (m_depth == depth)
        return;
    m_depth = depth;
    // The title's lines change with the depth only where Qt lays them out anew.
    const QTextBlock title = m_document.firstBlock();
    m_document.markContentsDirty(title.position(), title.length());
}

void CornerWrap::fit()
{
    if (m_fitting)
        return;
    const QTextBlock title = m_document.firstBlock();
    QTextLayout* layout = title.layout();
    const QTextBlockFormat format = title.blockFormat();
    const qreal room = format.rightMargin();
    if (!layout || room <= 0 || m_depth <= 0 || layout->lineCount() < 2)
        return;

    // The frame's width and the block's margins, as Qt lays a block out.
    const QTextFrameFormat frame = m_document.rootFrame()->frameFormat();
    const qreal width = m_document.textWidth() - frame.leftMargin() - frame.rightMargin()
        - 2 * (frame.border() + frame.padding());
    const bool rightToLeft = title.textDirection() == Qt::RightToLeft;
    const qreal indent = format.indent() * m_document.indentWidth();
    auto left = [&](int line) {
        const qreal first = line == 0 && !rightToLeft ? format.textIndent() : 0;
        return format.leftMargin() + (rightToLeft ? 0 : indent) + first;
    };
    auto narrowRight = [&](int line) {
        const qreal first = line == 0 && rightToLeft ? format.textIndent() : 0;
        return width - room - (rightToLeft ? indent : 0) - first;
    };
    const qreal top = layout->position().y();
    const int count = layout->lineCount();
    const QTextLine last = layout->lineAt(count - 1);
    // Every line beside the buttons: the narrow layout is the fit. A last
    // line wider than narrow: the fit is in place.
    if (top + last.y() < m_depth || last.width() > narrowRight(count - 1) - left(count - 1) + 0.5)
        return;

    m_fitting = true;
    layout->beginLayout();
    qreal y = 0;
    for (int n = 0;; ++n) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        const qreal right = narrowRight(n) + (top + y < m_depth ? 0 : room);
        line.setLineWidth(std::max<qreal>(right - left(n), 0));
        line.setPosition(QPointF(left(n), y));
        // Qt's own line step for a block of single line height.
        y += std::ceil(line.ascent() + line.descent() + line.leading());
    }
    layout->endLayout();
    // The blocks below move to the title's new height. A title alone keeps the
    // height Qt gave it, which is never less than the fitted lines need.
    const QTextBlock next = title.next();
    if (next.isValid())
        reflowFrom(m_document.documentLayout(), next.position());
    m_fitting = false;
}

} // namespace pinwick

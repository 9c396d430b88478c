/*
 * Walks two documents in step and returns the first difference it meets as a short phrase, so a
 * test can compare the result with an empty string and have the place printed on failure. The
 * whole text is compared first, then block by block the formats and the fragments.
 */
#pragma once

#include <QTextBlock>
#include <QTextDocument>

#include <string>

namespace pinwick::test {

// Where two documents differ, in words; empty when they are the same in
// text, block formats and every fragment's format.
inline std::string difference(const QTextDocument& a, const QTextDocument& b)
{
    if (a.toPlainText() != b.toPlainText())
        return "text: \"" + a.toPlainText().toStdString() + "\" vs \"" + b.toPlainText().toStdString() + "\"";
    for (QTextBlock x = a.begin(), y = b.begin(); x.isValid() && y.isValid(); x = x.next(), y = y.next()) {
        const std::string where = "block " + std::to_string(x.blockNumber());
        if (x.blockFormat() != y.blockFormat())
            return where + ": block format";
        if (x.charFormat() != y.charFormat())
            return where + ": block character format";
        auto i = x.begin();
        auto j = y.begin();
        for (; !i.atEnd() && !j.atEnd(); ++i, ++j) {
            const QTextFragment f = i.fragment();
            const QTextFragment g = j.fragment();
            if (f.position() != g.position() || f.length() != g.length())
                return where + ": fragments at " + std::to_string(f.position());
            if (f.charFormat() != g.charFormat())
                return where + ": format of the fragment at " + std::to_string(f.position());
        }
        // The inner loop stops at the shorter list of fragments, so an iterator that has not
        // reached its end means that one block has more of them.
        if (!i.atEnd() || !j.atEnd())
            return where + ": fragment count";
    }
    return {};
}

} // namespace pinwick::test

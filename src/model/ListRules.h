#pragma once

#include "model/Note.h"

#include <QList>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace pinwick {

// Keeps list levels valid: no item more than one level deeper than the one above.
QList<LineShape> tidyLevels(const QList<LineShape>& shapes);
// The number of each numbered item; nothing for every other line.
QList<std::optional<int>> listNumbers(const QList<LineShape>& shapes);

// The two rules above a line at a time, for readers and writers that walk
// the lines once and keep no list of shapes.
class LevelTidier {
public:
    LineShape next(const LineShape& shape);

private:
    int m_allowed = 0;
};

class ListNumberer {
public:
    std::optional<int> next(const LineShape& shape);

private:
    std::array<int, 3> m_counters {0, 0, 0};
};

// A half-open range of body line indices.
struct LineRange {
    qsizetype lower = 0;
    qsizetype upper = 0;
};

// What Tab, Shift-Tab, Return and a typed list prefix do to a card's lines.
namespace Typing {

struct Reshape {
    QList<LineShape> shapes;
    friend bool operator==(const Reshape&, const Reshape&) = default;
};
struct ContinueWith {
    LineShape shape;
    friend bool operator==(const ContinueWith&, const ContinueWith&) = default;
};
struct PassThrough {
    friend bool operator==(PassThrough, PassThrough) = default;
};
struct Swallow {
    friend bool operator==(Swallow, Swallow) = default;
};
using Outcome = std::variant<Reshape, ContinueWith, PassThrough, Swallow>;

Outcome onTab(const QList<LineShape>& shapes, LineRange touching, bool isCaret);
Outcome onBacktab(const QList<LineShape>& shapes, LineRange touching);
Outcome onReturn(const QList<LineShape>& shapes, std::optional<qsizetype> at, bool isEmpty);
std::optional<LineKind> listKind(QStringView prefix);

} // namespace Typing

} // namespace pinwick

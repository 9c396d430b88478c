#pragma once

#include "model/Note.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <optional>
#include <variant>

namespace pinwick {

// Keeps list levels valid: no item more than one level deeper than the one above.
QList<LineShape> tidyLevels(const QList<LineShape>& shapes);
// The number of each numbered item; nothing for every other line.
QList<std::optional<int>> listNumbers(const QList<LineShape>& shapes);

// The two rules above a line at a time, for readers and writers that walk
// the lines once and keep no list of shapes: several times per line, so
// inline.
class LevelTidier {
public:
    LineShape next(const LineShape& shape)
    {
        if (shape.kind.isText()) {
            m_allowed = 0;
            return {shape.kind, Level {0}};
        }
        // A negative level from a careless caller counts as the top level.
        const int level = std::clamp(shape.level.rawValue, 0, m_allowed);
        m_allowed = std::min(level + 1, 2);
        return {shape.kind, Level {level}};
    }

private:
    int m_allowed = 0;
};

class ListNumberer {
public:
    std::optional<int> next(const LineShape& shape)
    {
        if (shape.kind.isText()) {
            m_counters.fill(0);
            return std::nullopt;
        }
        const int level = std::clamp(shape.level.rawValue, 0, 2);
        for (int deeper = level + 1; deeper < 3; ++deeper)
            m_counters[deeper] = 0;
        if (shape.kind.which() != LineKind::Case::numbered) {
            m_counters[level] = 0;
            return std::nullopt;
        }
        return ++m_counters[level];
    }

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

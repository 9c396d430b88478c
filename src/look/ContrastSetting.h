#pragma once

#include <QObject>

#include <functional>

namespace pinwick {

// Whether the desktop asks for increased contrast. Qt 6.4 has no such setting on Linux, so
// the standard source reads off; a source installed later (or by a test) is asked at every
// read, and changed() tells open windows to redraw.
class ContrastSetting : public QObject {
    Q_OBJECT
public:
    using Source = std::function<bool()>;

    static ContrastSetting& instance();

    bool isIncreased() const { return source_ ? source_() : false; }
    // Replaces the source (none: off) and announces the change.
    void setSource(Source source);

Q_SIGNALS:
    void changed();

private:
    ContrastSetting() = default;
    Source source_;
};

} // namespace pinwick

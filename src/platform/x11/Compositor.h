#pragma once

#include <QObject>

#include <memory>

namespace pinwick::x11 {

// Whether a compositing manager runs on the X display Qt uses: the owner of the
// _NET_WM_CM_S<screen> selection. Watched through XFixes, so `changed` follows a
// compositor that starts or stops. Outside X11 nothing runs and nothing changes.
class Compositor final : public QObject {
    Q_OBJECT
public:
    static Compositor* instance();
    ~Compositor() override;

    bool isRunning() const { return m_running; }
    // Asks the server now and reports a change (tests that start or stop one).
    void refresh();

Q_SIGNALS:
    void changed(bool running);

private:
    Compositor();
    void readEvents();

    struct Connection;
    std::unique_ptr<Connection> m_x;
    bool m_running = false;
};

} // namespace pinwick::x11

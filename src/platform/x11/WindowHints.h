#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

namespace pinwick::x11 {

// What a quiet desktop window needs from X11: it shows on every workspace
// (_NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY) and never on taskbars or
// pagers (_NET_WM_STATE_SKIP_TASKBAR, _SKIP_PAGER), applied again on every show
// because window managers drop them on hide. The window has a translucent
// background; while no compositor runs, its outline becomes a shape mask so that
// the corners show the desktop instead of black. While one runs, the window's
// size is nudged once it shows (see `settleCompositor`). Off X11 (the offscreen
// tests) nothing of this touches the window system.
class WindowHints final : public QObject {
    Q_OBJECT
public:
    // The window's outline at a size, in window coordinates.
    using Outline = std::function<QRegion(const QSize&)>;

    // Sets the window up and keeps it so; the object is the window's child.
    // Without an outline the whole window is its outline.
    static WindowHints* attach(QWidget* window, Outline outline = {});
    static WindowHints* of(const QWidget* window);

    // Sets the hints now; false off X11 or before the native window exists.
    // A window never mapped yet carries nothing to keep: its hints are written
    // without asking the server first.
    static bool apply(QWidget* window, bool neverMapped = false);

    // The outline changed at the same size (a new look): masks again when masking.
    void updateMask();
    void setOutline(Outline outline);
    // A mask is set (X11 without a compositor).
    bool isMasked() const { return m_masked; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowHints(QWidget* window, Outline outline);

    // A compositor that meets a window before it is mapped may keep the shadow
    // it made for an opaque window (xcompmgr does: it learns only at the map
    // that the window has alpha, and drops the shadow only when the size
    // changes). Under a translucent margin that shadow reads as a dark edge; a
    // change of size after the map has the compositor look again. The window
    // grows by a pixel and goes back once the window system reports the grown
    // size: asked for both at once, a window manager may take only the last,
    // and the size never changes. Where that shadow was painted beyond the
    // window's edges it stays until that part of the desktop is painted again,
    // which the end of the nudge asks the compositor for.
    // Until the compositor has seen that change, the window is not painted: a compositor draws
    // nothing of a window, shadow included, before it is painted, so the shadow never shows.
    void settleCompositor();
    void endNudge();
    // Lets the window paint what it was asked to while held.
    void releasePaint();
    // A compositor came while the window shows: it may have met the window
    // before its map without our hearing of it yet.
    void compositorChanged(bool running);

    QPointer<QWidget> m_window;
    Outline m_outline;
    bool m_masked = false;
    bool m_shownBefore = false;
    // Shown while a compositor runs and not exposed since.
    bool m_settle = false;
    // The size the window goes back to once its grown size is reported.
    std::optional<QSize> m_nudged;
    // The first paint waits for the settling size change (see settleCompositor).
    bool m_holdPaint = false;
    bool m_paintHeld = false;
    // Where the window was last shown, in device pixels.
    std::optional<QRect> m_shownAt;
};

// The hints a window carries, read back from the server (tests); none off X11.
struct HintState {
    bool everyDesktop = false;
    bool sticky = false;
    bool skipTaskbar = false;
    bool skipPager = false;
    friend bool operator==(const HintState&, const HintState&) = default;
};
std::optional<HintState> readHints(const QWidget* window);

// Qt runs on its xcb platform.
bool isX11();

} // namespace pinwick::x11

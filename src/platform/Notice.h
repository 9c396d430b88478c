#pragma once

#include "platform/AlertSpec.h"

#include <chrono>
#include <functional>
#include <memory>

namespace pinwick {

// An alert nobody asked for, such as a save that failed: it can come up in the middle of a word, so
// it never takes keys aimed elsewhere. It asks nothing; its owner closes it once it no longer holds,
// and closing the handle closes it.
class Notice {
public:
    virtual ~Notice() = default;
    // False once the user dismissed it or it was closed.
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};

using ShowNotice = std::function<std::unique_ptr<Notice>(const AlertSpec&)>;

namespace AlertPresenter {

// A key press less than this ago means the user is typing.
inline constexpr std::chrono::milliseconds typingPause {2000};

// A QMessageBox beside the user's work. While keys are being pressed it shows without the
// keyboard, and takes it only when clicked or once the keys pause (with the application in front).
// Until the user clicked it or moved between its buttons, a key typed as text (letters, Space,
// Return, Backspace) answers nothing: it goes, with the keyboard, back to where the keys went
// before, and the notice then waits for a click.
std::unique_ptr<Notice> notify(const AlertSpec& spec, std::chrono::milliseconds pause = typingPause);
ShowNotice standardNotice();

// Starts watching the application's key presses (once; notify() needs to know the last one).
void watchTyping();

} // namespace AlertPresenter

} // namespace pinwick

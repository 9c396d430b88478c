#pragma once

#include "platform/AlertSpec.h"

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

// A QMessageBox above every window of ours that asks the window system for no keyboard: the keys
// stay where the user types, however long the notice shows. A click on it hands it the keyboard,
// and then Return and Escape answer it. Notices open at once lie one below the other.
std::unique_ptr<Notice> notify(const AlertSpec& spec);
ShowNotice standardNotice();

} // namespace AlertPresenter

} // namespace pinwick

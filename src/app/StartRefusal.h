#pragma once

#include "platform/AlertPresenter.h"
#include "platform/AlertSpec.h"

#include <QString>

// What keeps this start from opening a desk, told where the user sees it: a start from the menu has no
// terminal, so the line on standard error is also shown in an alert whenever a screen can show one.
namespace pinwick::StartRefusal {

struct Refusal {
    QString line; // for standard error, without "Pinwick: " and the newline
    AlertSpec alert;
};

// The lock file at the path could not be used, for the reason given ("it is a FIFO, not a regular
// file").
Refusal unusableLock(const QString& lockPath, const QString& reason);
// Another Pinwick holds the lock for these notes but did not answer the request to show itself.
Refusal silentInstance();

// Writes the line and, when `canShow`, presents the alert, making the application object for it when
// there is none yet. Runs before the desk's own start.
void tell(int& argc, char** argv, const Refusal& refusal, bool canShow,
    const PresentAlert& present = AlertPresenter::standard());

} // namespace pinwick::StartRefusal

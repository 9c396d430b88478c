#pragma once

#include "platform/AlertSpec.h"

#include <QList>

#include <functional>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace pinwick {

// Shows an alert and gives the chosen button (application-modal; runs Qt's own dialog loop).
using PresentAlert = std::function<AlertResponse(const AlertSpec&)>;
// Shows an alert modal to one window and calls back with the chosen button; the
// callback never runs when the window is gone by then.
using PresentWindowAlert
    = std::function<void(QWidget* window, const AlertSpec&, std::function<void(AlertResponse)>)>;

namespace AlertPresenter {

// A QMessageBox run modally.
AlertResponse present(const AlertSpec& spec);
// A window-modal QMessageBox; returns at once.
void presentOn(QWidget* window, const AlertSpec& spec, std::function<void(AlertResponse)> done);

// The two above as closures, the defaults of every owner.
PresentAlert standard();
PresentWindowAlert standardOnWindow();

// The alert's box, not yet shown; `buttons` receives its buttons in the alert's order.
QMessageBox* makeBox(QWidget* parent, const AlertSpec& spec, QList<QAbstractButton*>& buttons);

} // namespace AlertPresenter

} // namespace pinwick

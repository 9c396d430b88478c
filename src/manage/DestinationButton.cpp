/*
 * Turns a Location into a button: the static title gives the base class its caption before this
 * object exists, and the place itself is stored beside it.
 */
#include "manage/DestinationButton.h"

#include "manage/ManageCopy.h"

using namespace Qt::StringLiterals;

namespace pinwick {

DestinationButton::DestinationButton(const Location& destination, QWidget* parent)
    : SettingsButton(Look::button, title(destination), parent)
    , m_destination(destination)
{ }

QString DestinationButton::title(const Location& destination)
{
    return destination.isTrash() ? u"Delete"_s : ManageCopy::name(destination);
}

} // namespace pinwick

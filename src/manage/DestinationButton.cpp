#include "manage/DestinationButton.h"

#include "manage/ManageCopy.h"

namespace pinwick {

DestinationButton::DestinationButton(const Location& destination, QWidget* parent)
    : SettingsButton(Look::button, title(destination), parent)
    , m_destination(destination)
{ }

QString DestinationButton::title(const Location& destination)
{
    return destination.isTrash() ? u"Delete"_qs : ManageCopy::name(destination);
}

} // namespace pinwick

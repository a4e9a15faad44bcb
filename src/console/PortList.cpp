/*
 * Emits before the base class opens the list, so directly connected slots finish first.
 */
#include "console/PortList.h"

namespace console {

void PortList::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

} // namespace console

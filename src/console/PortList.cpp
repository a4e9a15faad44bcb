#include "console/PortList.h"

void PortList::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

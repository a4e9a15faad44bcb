#pragma once

#include <QComboBox>

namespace console {

// The port list: a plain combo box that says when its list is about to open,
// so the entries' tooltips are read from the machine then, and only then.
class PortList : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    void showPopup() override;

signals:
    void aboutToShowPopup();
};

} // namespace console

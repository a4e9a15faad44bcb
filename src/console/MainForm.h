#pragma once

#include <QtGlobal>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace console {

class PortList;
class StatusLamp;

// The window's form: its controls with the names, texts, fonts and places in
// twips its design gives them, built onto the window by build(). The window's
// handlers use the controls by these names; nothing here handles anything.
struct MainForm
{
    // The caption, border, grey, initial size and every control of the
    // window, in the design's order.
    void build(QWidget* window);

    QLineEdit* txtStationID = nullptr;
    QLineEdit* txtFunID = nullptr;
    QLineEdit* txtStartID = nullptr;
    QLineEdit* txtDataLength = nullptr;

    QWidget* Picture2 = nullptr; // holds the three lamps
    StatusLamp* imgNotConnected = nullptr;
    StatusLamp* ImgYellow = nullptr;
    StatusLamp* imgConnected = nullptr;
    QLabel* lblErrCounter = nullptr;
    QLabel* lblCounter = nullptr;

    std::array<QLineEdit*, 2> txtValue{};

    PortList* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QPushButton* cmdCom = nullptr;

    // The parameter row: only index 4 exists.
    static constexpr int ParamRow = 4;
    QLineEdit* txtsetValue4 = nullptr;
    QPushButton* cmdREAD4 = nullptr;
    QPushButton* cmdSet4 = nullptr;

    std::array<QLineEdit*, 2> txtSetID{};
    QPushButton* cmdChangeID = nullptr;
    QPushButton* cmdReadAdd = nullptr;

    QLineEdit* txtTimerSet = nullptr;
    QPushButton* comDoOnce = nullptr;
    QPushButton* cmdOneM = nullptr;
    QPushButton* cmdStopOnce = nullptr;

    QLineEdit* txtCommand = nullptr;
    QPlainTextEdit* txtState = nullptr;

    // Not of the design, each in free space of its frame: the search for
    // the stations on the line, the line monitor, the wind window and the
    // verification run.
    QPushButton* cmdScan = nullptr;
    QPushButton* cmdTraffic = nullptr;
    QPushButton* cmdWind = nullptr;
    QPushButton* cmdVerify = nullptr;
};

} // namespace console

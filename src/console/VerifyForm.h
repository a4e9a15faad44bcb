#pragma once

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace console {

class ErrorChartView;

// The verification window's form: the settings of a run, the step under way,
// the results with their chart and verdict, each control named as the
// handlers use it. Nothing here handles anything.
struct VerifyForm
{
    void build(QWidget* window);

    // The columns of tblVerify.
    enum Column
    {
        ColStep,
        ColTurn,
        ColReference,
        ColMean,
        ColError,
        ColSigma,
        ColCount,
        ColVerdict,
        ColHysteresis,
        ColumnCount,
    };

    QGroupBox* fraSettings = nullptr;
    QLineEdit* txtSerial = nullptr;
    QLineEdit* txtOperator = nullptr;
    QLineEdit* txtPoints = nullptr;
    QCheckBox* chkBothWays = nullptr;
    QLineEdit* txtTolerance = nullptr;
    QLineEdit* txtSamples = nullptr;
    QLineEdit* txtSettleMs = nullptr;
    QLineEdit* txtSettleDeg = nullptr;
    QLineEdit* txtInterval = nullptr;
    QCheckBox* chkAuto = nullptr;
    QPushButton* cmdStart = nullptr;

    QGroupBox* fraLine = nullptr;
    QLabel* lblLine = nullptr; // station, port, rate and coefficient of the run

    QGroupBox* fraStep = nullptr;
    QLabel* lblStep = nullptr;
    QLabel* lblState = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* lblLive = nullptr;
    QLabel* lblSettled = nullptr;
    QPushButton* cmdRecord = nullptr;
    QPushButton* cmdSkip = nullptr;
    QPushButton* cmdAbort = nullptr;

    QTableWidget* tblVerify = nullptr;
    ErrorChartView* plotVerify = nullptr;

    QGroupBox* fraResult = nullptr;
    QLabel* lblVerdict = nullptr;
    QLabel* lblMaxError = nullptr;
    QLabel* lblMaxHysteresis = nullptr;
    QLabel* lblSaved = nullptr;
    QPushButton* cmdNext = nullptr;
};

} // namespace console

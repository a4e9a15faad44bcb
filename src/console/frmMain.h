#pragma once

#include "console/LinkState.h"
#include "console/RequestPlan.h"
#include "link/QuietLine.h"
#include "link/RequestFrame.h"
#include "readings/ReadingsLog.h"

#include <QDateTime>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace rtu {
struct DecodedReply;
}

class MSComm;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class frmTraffic;
class frmWind;

namespace console {

class PortList;
class QuietLineGate;
class StatusLamp;
class frmScan;
class TrafficFeed;

// The bench tool's one window. The operator's commands, the port start-up and
// the receive handler are its event handlers; what they share about the
// exchange in flight is the link state.
class frmMain : public QWidget
{
    Q_OBJECT

public:
    struct MessageBoxRequest
    {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        // Shown as the box's detailed text; the designed text stays as it is.
        QString detail;
    };
    // Every message box of the window goes through this; by default it shows
    // a modal box with an OK button.
    using MessageSink = std::function<void(const MessageBoxRequest&)>;

    // `programFolder` holds comm.set and the COMn port entries; empty means
    // the executable's folder. The load step runs here.
    explicit frmMain(const QString& programFolder = QString(), MessageSink sink = {},
                     QWidget* parent = nullptr);
    ~frmMain() override;

    const console::LinkState& linkState() const { return m_state; }
    MSComm& comm() { return *MSComm1; }
    const QString& programFolder() const { return m_folder; }
    // objectName of the lamp currently in front.
    QString frontLamp() const;
    // The record of every frame on the line, kept from the start.
    TrafficFeed& traffic() { return *m_traffic; }

    // Every reading decoded since the start, the newest 24 hours of them.
    // Writable for benchmarks that need a long history without waiting.
    const readings::ReadingsLog& readingsLog() const { return m_readings; }
    readings::ReadingsLog& readingsLog() { return m_readings; }

signals:
    // A measurement decoded from a complete reply whose CRC checks: the
    // station that answered, the first register and, when the query read two
    // or more, the second.
    void measurementDecoded(int station, std::uint16_t first, std::optional<std::uint16_t> second);

private:
    void buildControls();
    void connectHandlers();

    void Form_Load();
    void Combo1_Click();
    void cmdCom_Click();
    void comDoOnce_Click();
    void cmdOneM_Click();
    void cmdStopOnce_Click();
    void Timer2_Timer();
    void MSComm1_OnComm();
    void cmdREAD_Click(int Index);
    void cmdSet_Click(int Index);
    void cmdReadAdd_Click();
    void cmdChangeID_Click();
    void OpenOnComm();
    void cmdScan_Click();
    void scanTakesLine();
    void scanFreesLine();
    void cmdTraffic_Click();
    bool shortOfThreshold() const;
    void watchShortReply();
    void showShortReply();

    // What the quiet-line gate needs to know of the line.
    rtu::LineActivity lineActivity() const;
    void updateTimerTip();

    void cmdWind_Click();
    void announceMeasurement(const QByteArray& input, const rtu::DecodedReply& reply);
    void recordReading(int station, std::uint16_t first, std::optional<std::uint16_t> second);

    void sendRequest(const console::RequestPlan& plan, const rtu::RequestFrame& frame);
    void armPort();
    void bringForward(StatusLamp* lamp);
    void showCount(QLabel* label, long long value);
    // Closes the port and configures it from the port list; false (after
    // telling the operator) when no port entry is selected.
    bool configureSelectedPort();
    void MsgBox(const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon,
                const QString& title = QString(), const QString& detail = QString());

    // Each port entry's tooltip and accessible description, from the machine.
    void describePortEntries();
    // Why the port is not open, in words; empty while it is.
    QString whyNotOpen() const;
    // The lamps' tooltips: the red one says why the port is not open, all say
    // when the line was lost and regained.
    void describeLine();
    void lineLost(const QString& why);
    void lineRegained();

    QString m_folder;
    MessageSink m_sink;
    console::LinkState m_state;
    rtu::RequestFrame m_lastFrame{};
    // The receive handler has taken a reply since the last request.
    bool m_replyTaken = false;
    bool m_tickRunning = false;
    // Request handlers run through it, so none talks over the sensor.
    QuietLineGate* m_gate = nullptr;
    int m_boxesOpen = 0;
    QDateTime m_lostAt;
    QString m_lostWhy;
    QDateTime m_regainedAt;
    bool m_readyWhenLost = false;
    bool m_readyAfterBox = false;
    // A request went out and no receive event has come for it yet.
    bool m_awaitingReply = false;
    TrafficFeed* m_traffic = nullptr;
    frmTraffic* m_trafficWindow = nullptr;
    QTimer* m_replySilence = nullptr;

    MSComm* MSComm1 = nullptr;
    QTimer* Timer2 = nullptr;

    QGroupBox* Frame10 = nullptr;
    QLineEdit* txtStationID = nullptr;
    QLineEdit* txtFunID = nullptr;
    QLineEdit* txtStartID = nullptr;
    QLineEdit* txtDataLength = nullptr;

    QWidget* Picture2 = nullptr;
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
    // Not of the design: opens the search for the stations on the line.
    QPushButton* cmdScan = nullptr;
    frmScan* m_scan = nullptr;
    bool m_pollingBeforeScan = false;

    QLineEdit* txtTimerSet = nullptr;
    QPushButton* comDoOnce = nullptr;
    QPushButton* cmdOneM = nullptr;
    QPushButton* cmdStopOnce = nullptr;

    QLineEdit* txtCommand = nullptr;
    QPushButton* cmdTraffic = nullptr;
    QPlainTextEdit* txtState = nullptr;

    QPushButton* cmdWind = nullptr;
    readings::ReadingsLog m_readings;
    frmWind* m_wind = nullptr; // built when first opened
};

} // namespace console

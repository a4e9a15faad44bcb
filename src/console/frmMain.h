#pragma once

#include "console/LinkState.h"
#include "console/MainForm.h"
#include "console/MessageBoxes.h"
#include "console/ReadingsRecorder.h"
#include "console/RequestPlan.h"
#include "link/QuietLine.h"
#include "link/RequestFrame.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace rtu {
struct DecodedReply;
}
namespace listening {
struct HeardFrame;
}

namespace serial {
class MSComm;
}
class QLabel;
class QTimer;

namespace console {
class frmTraffic;
class frmWind;

class BenchLine;
class LineHandover;
class LineHistory;
class LineRecovery;
class ListenOnly;
class MeaningTips;
class QuietLineGate;
class ShortReplyWatch;
class WriteConfirmation;
class StatusLamp;
class TrafficFeed;
class frmScan;
class frmVerify;

// The bench tool's one window: its designed form and the designed handlers.
// The operator's commands, the port start-up and the receive handler are its
// event handlers; what they share about the exchange in flight is the link
// state. What the design does not have lives in helpers the window owns and
// connects: the line's history and its recovery after a pulled cable, the
// handover of the line to the search, the short-reply display, the meaning
// tooltips, the readings' record, the quiet-line gate and the traffic record.
class frmMain : public QWidget, private MainForm
{
    Q_OBJECT

public:
    using MessageBoxRequest = console::MessageBoxRequest;
    using MessageSink = console::MessageSink;

    // `programFolder` holds comm.set and the COMn port entries; empty means
    // the executable's folder. `sink` shows the window's message boxes; empty
    // means modal boxes with an OK button. The load step runs here.
    explicit frmMain(const QString& programFolder = QString(), MessageSink sink = {},
                     QWidget* parent = nullptr);
    ~frmMain() override;

    const LinkState& linkState() const { return m_state; }
    serial::MSComm& comm() { return *MSComm1; }
    const QString& programFolder() const { return m_folder; }
    // objectName of the lamp currently in front.
    QString frontLamp() const;
    // The record of every frame on the line, kept from the start.
    TrafficFeed& traffic() { return *m_traffic; }

    // Every reading decoded since the start, the newest 24 hours of them.
    // Writable for benchmarks that need a long history without waiting.
    const readings::ReadingsLog& readingsLog() const { return m_readings.log(); }
    readings::ReadingsLog& readingsLog() { return m_readings.log(); }

signals:
    // A measurement decoded from a complete reply whose CRC checks: the
    // station that answered, the first register and, when the query read two
    // or more, the second.
    void measurementDecoded(int station, std::uint16_t first, std::optional<std::uint16_t> second);

private:
    void connectHandlers();

    // The designed handlers.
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

    // What every request does, in the order the design gives it.
    // True when the frame went out.
    bool sendRequest(const RequestPlan& plan, const rtu::RequestFrame& frame);
    void armPort();
    void bringForward(StatusLamp* lamp);
    void showCount(QLabel* label, long long value);
    // Closes the port and configures it from the port list; false (after
    // telling the operator) when no port entry is selected.
    bool configureSelectedPort();
    void MsgBox(const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon,
                const QString& title = QString(), const QString& detail = QString());
    // A message about the line: while the line is watched for, it closes
    // itself once the line is there.
    void lineMsgBox(const QString& text, const QString& detail = QString());

    // Not of the design.
    void cmdScan_Click();
    void cmdTraffic_Click();
    void cmdWind_Click();
    void cmdVerify_Click();
    // What the verification window sees of the line and may ask of it.
    void makeBenchLine();
    void announceMeasurement(const QByteArray& input, const rtu::DecodedReply& reply);
    // While only listening: what another master read of the station in
    // "设备地址", in the value boxes.
    void showHeard(const listening::HeardFrame& frame);
    // A command refused while only listening, told; true when it was.
    bool refusedWhileListening();
    // The rate a station found by the search answered at, for this run.
    void chooseRate(int rate);
    // What the quiet-line gate needs to know of the line.
    rtu::LineActivity lineActivity() const;
    void updateTimerTip();
    // Each port entry's tooltip and accessible description, from the machine.
    void describePortEntries();
    // The lamps' tooltips, from the line's history.
    void describeLine();
    // Shows the whole of a reply of which the receive handler showed the
    // first bytes.
    void completeReplyBox(const QByteArray& reply);

    QString m_folder;
    LinkState m_state;
    rtu::RequestFrame m_lastFrame{};
    // The receive handler has taken a reply since the last request.
    bool m_replyTaken = false;
    bool m_tickRunning = false;

    serial::MSComm* MSComm1 = nullptr;
    QTimer* Timer2 = nullptr;

    MessageBoxes* m_boxes = nullptr;
    // Request handlers run through it, so none talks over the sensor.
    QuietLineGate* m_gate = nullptr;
    TrafficFeed* m_traffic = nullptr;
    LineHistory* m_history = nullptr;
    LineRecovery* m_recovery = nullptr;
    LineHandover* m_handover = nullptr;
    ListenOnly* m_listen = nullptr;
    ShortReplyWatch* m_shortReply = nullptr;
    MeaningTips* m_tips = nullptr;
    WriteConfirmation* m_confirm = nullptr;
    // The range coefficient as the sensor last told it (read, or a write it
    // confirmed); a refused write puts it back into its box.
    QString m_knownCoefficient;
    ReadingsRecorder m_readings;

    // Built when first opened.
    frmScan* m_scan = nullptr;
    frmTraffic* m_trafficWindow = nullptr;
    frmWind* m_wind = nullptr;
    BenchLine* m_bench = nullptr;
    frmVerify* m_verify = nullptr;
};

} // namespace console

#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include "serial/DeviceInventory.h"
#include "serial/OpenFailure.h"

#include <chrono>

#include <optional>

namespace serial {

// The window's serial port component. Its properties keep the names the
// window's handlers have always used (CommPort, Settings, PortOpen,
// RThreshold, Input, Output, ...); each is a getter and, where the handlers
// assign it, a setter. Setters never fail the caller: one that cannot take
// effect returns false and leaves the property as it was, so a handler can
// skip it and go on. Input is always binary and no transmit events are
// raised, so the design's InputMode (always 1) and SThreshold (always 0) are
// no properties here.
//
// Received bytes collect in the component's own buffer. Once the buffered
// count reaches RThreshold, OnComm is raised with CommEvent() == 2, once; it
// is raised again only after the threshold is set anew or the buffer has been
// emptied and filled up to it again. Line errors and a vanished device raise
// OnComm with another CommEvent(). Everything runs on the thread that owns the
// component, normally the UI thread.
//
// OnComm is never emitted from inside a setter or from inside the port's own
// readyRead: events are queued and delivered by a call of their own on the
// event loop, so a handler (one that opens a message box, say) never runs
// inside another and never stalls input. A receive event whose buffer was
// re-armed (emptied or given a new threshold) before delivery is dropped:
// it belonged to the previous request. A vanished device is always reported.
//
// A line that vanishes while open (CommEvent() == DeviceLost) is watched for:
// every 500 ms the component looks whether the same path leads to a device
// again and, once it does, reopens it with the same settings (lineRegained).
// So is a line that vanished while another owner had it, found gone when it
// is taken back (lineLost, DeviceLost, as for one lost while open), and a
// port whose device did not exist when it was to be opened (lineAppeared once
// it is open). A port that is busy or may not be opened is not watched for:
// openFailure() says why. The component stops looking once the line is
// open, when the port is closed or opened on purpose, or when CommPort names
// another port.
class MSComm : public QObject
{
    Q_OBJECT

public:
    explicit MSComm(QObject* parent = nullptr);
    ~MSComm() override;

    // Folder in which COMn entries are looked up first (see portLocation).
    void setPortFolder(const QString& folder);
    QString portFolder() const { return m_folder; }

    int CommPort() const { return m_commPort; }
    bool setCommPort(int port); // 1 to 255, and only while the port is closed

    QString Settings() const { return m_settings; }
    bool setSettings(const QString& settings); // "9600,N,8,1"

    bool PortOpen() const;
    bool setPortOpen(bool open); // false when the device is missing or held elsewhere
    QString openError() const { return m_openError; }
    // Why the last open failed, told from the device; cause None after a
    // successful open.
    const OpenFailure& openFailure() const { return m_openFailure; }

    // Where devices are looked up; the real machine unless a test sets one.
    void setDeviceInventory(DeviceInventory inventory) { m_inventory = std::move(inventory); }
    const DeviceInventory& deviceInventory() const { return m_inventory; }
    // Whether a lost line, or a missing device, is being watched for.
    bool watchingForLine() const { return m_lineWatch.isActive(); }
    // Whether it is a port whose device was missing when it was opened.
    bool watchingForMissingDevice() const { return watchingForLine() && m_watchingMissing; }

    int InputLen() const { return m_inputLen; }
    void setInputLen(int len) { m_inputLen = len < 0 ? 0 : len; }

    int InBufferCount() const { return static_cast<int>(m_in.size()); }
    void setInBufferCount(int count); // 0 discards everything unread
    int InBufferSize() const { return m_inBufferSize; }
    void setInBufferSize(int size) { m_inBufferSize = size > 0 ? size : m_inBufferSize; }
    void setOutBufferCount(int count); // 0 discards everything unsent

    int RThreshold() const { return m_rThreshold; }
    void setRThreshold(int threshold); // 0: no receive events

    // Gives the line to another owner for a while (one that opens the device
    // itself): closes the port and remembers whether it was open, on which
    // port, with which settings and receive threshold. A second release keeps
    // the first record.
    void releaseLine();
    // Takes the line back as it was released: the same port, settings and
    // threshold, and open again when it was open then. False when it was open
    // and cannot be reopened (openError() says why); the line is the
    // component's again either way. A device that went away meanwhile is a
    // lost line: it is reported and watched for as one lost while open.
    // Without a release it does nothing.
    bool reclaimLine();
    bool lineReleased() const { return m_released.has_value(); }

    bool Output(const QByteArray& bytes);         // sends the bytes in order; false when closed
    QByteArray Input();                           // takes InputLen bytes, or all when it is 0
    QByteArray peekInput() const { return m_in; } // the unread bytes, left where they are

    // Inside OnComm, the event being delivered.
    int CommEvent() const { return m_commEvent; }

    // What a caller needs to keep off a line that is busy: when the last byte
    // came in (steady clock; the epoch when none has; now, when bytes wait
    // in the driver unread) and the rate the line is set to (0 when Settings
    // holds none).
    std::chrono::steady_clock::time_point lastReceivedAt() const;
    // When Output last handed bytes to the driver.
    std::chrono::steady_clock::time_point lastSentAt() const { return m_lastSentAt; }
    int baudRate() const;
    // A receive event has been raised and not yet delivered.
    bool receivePending() const;
    // Steady-clock time in nanoseconds, the clock of bytesSent and bytesReceived.
    static qint64 steadyNowNs();

signals:
    void OnComm();
    // The open line went away (OnComm with DeviceLost follows); `why` is
    // the system's word for it, in the window's language. A read that finds
    // nothing, or a passing EAGAIN or EINTR, is no loss (see LineLoss.h).
    void lineLost(const QString& why);
    // The lost line is open again, with the settings it had.
    void lineRegained();
    // The port whose device was missing when it was opened is open now.
    void lineAppeared();
    // Every chunk of bytes as it goes to the line and as it is read from it,
    // with the time it was written or read. Received chunks are reported
    // once they are in the buffer (a receive event they complete is raised
    // first and delivered later), and all of them, also bytes the full
    // buffer had to drop.
    void bytesSent(const QByteArray& bytes, qint64 atNs);
    void bytesReceived(const QByteArray& bytes, qint64 atNs);

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void raise(int event);
    void deliver();
    // A receive event or the buffer it counted has been superseded.
    void rearm() { ++m_generation; }
    void checkThreshold();
    bool applySettings();
    bool openLine();
    void checkLineBack();
    // Watches for the line at `path` (a lost line), or for the device of the
    // port number, wherever it leads (`missing`).
    void startWatching(const QString& path, bool missing);
    void stopWatching();

    QSerialPort m_port;
    QString m_folder;
    QString m_settings = QStringLiteral("9600,N,8,1");
    // The rate of m_settings, which handlers ask for at every byte.
    int m_baud = 9600;
    QString m_openError;
    OpenFailure m_openFailure;
    DeviceInventory m_inventory = systemInventory();
    QString m_openedPath;           // what the last open tried
    QString m_lostPath;             // the path of the line being watched for
    int m_lostPort = 0;             // and its port number
    bool m_watchingMissing = false; // for a device that was missing, not for a lost line
    QTimer m_lineWatch;
    QByteArray m_in;
    int m_commPort = 1;
    int m_inputLen = 0;
    int m_inBufferSize = 16384;
    int m_rThreshold = 0;
    struct ReleasedLine
    {
        bool open = false;
        QString path; // where it was open
        int commPort = 1;
        QString settings;
        int baud = 9600;
        int rThreshold = 0;
    };
    std::optional<ReleasedLine> m_released;
    int m_commEvent = 0;
    bool m_thresholdRaised = false;
    struct PendingEvent
    {
        int event;
        quint64 generation;
    };
    QList<PendingEvent> m_pending;
    bool m_deliveryPosted = false;
    bool m_delivering = false;
    quint64 m_generation = 0;
    std::chrono::steady_clock::time_point m_lastReceivedAt{};
    std::chrono::steady_clock::time_point m_lastSentAt{};
    bool m_overflowRaised = false;
};

} // namespace serial

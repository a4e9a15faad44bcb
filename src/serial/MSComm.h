#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <optional>

// The window's serial port component. Its properties keep the names the
// window's handlers have always used (CommPort, Settings, PortOpen,
// RThreshold, Input, Output, ...); each is a getter and, where the handlers
// assign it, a setter. Setters never fail the caller: one that cannot take
// effect returns false and leaves the property as it was, so a handler can
// skip it and go on.
//
// Received bytes collect in the component's own buffer. Once the buffered
// count reaches RThreshold, OnComm is raised with CommEvent() == 2, once; it
// is raised again only after the threshold is set anew or the buffer has been
// emptied and filled up to it again. Line errors and a vanished device raise
// OnComm with another CommEvent(). Everything runs on the thread that owns the
// component, normally the UI thread.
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

    int InputMode() const { return m_inputMode; }
    void setInputMode(int mode) { m_inputMode = mode; }
    int InputLen() const { return m_inputLen; }
    void setInputLen(int len) { m_inputLen = len < 0 ? 0 : len; }

    int InBufferCount() const { return static_cast<int>(m_in.size()); }
    void setInBufferCount(int count); // 0 discards everything unread
    int InBufferSize() const { return m_inBufferSize; }
    void setInBufferSize(int size) { m_inBufferSize = size > 0 ? size : m_inBufferSize; }
    void setOutBufferCount(int count); // 0 discards everything unsent

    int RThreshold() const { return m_rThreshold; }
    void setRThreshold(int threshold); // 0: no receive events
    int SThreshold() const { return m_sThreshold; }
    void setSThreshold(int threshold) { m_sThreshold = threshold; }

    // Gives the line to another owner for a while (one that opens the device
    // itself): closes the port and remembers whether it was open, on which
    // port, with which settings and receive threshold. A second release keeps
    // the first record.
    void releaseLine();
    // Takes the line back as it was released: the same port, settings and
    // threshold, and open again when it was open then. False when it was open
    // and cannot be reopened (openError() says why); the line is the
    // component's again either way. Without a release it does nothing.
    bool reclaimLine();
    bool lineReleased() const { return m_released.has_value(); }

    bool Output(const QByteArray& bytes);         // sends the bytes in order; false when closed
    QByteArray Input();                           // takes InputLen bytes, or all when it is 0
    QByteArray peekInput() const { return m_in; } // the unread bytes, left where they are

    int CommEvent() const { return m_commEvent; }

    // Steady-clock time in nanoseconds, the clock of bytesSent and bytesReceived.
    static qint64 steadyNowNs();

signals:
    void OnComm();
    // Every chunk of bytes as it goes to the line and as it is read from it,
    // with the time it was written or read. Received chunks are reported
    // after OnComm has been raised for them, and all of them, also bytes the
    // full buffer had to drop.
    void bytesSent(const QByteArray& bytes, qint64 atNs);
    void bytesReceived(const QByteArray& bytes, qint64 atNs);

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void raise(int event);
    void checkThreshold();
    bool applySettings();

    QSerialPort m_port;
    QString m_folder;
    QString m_settings = QStringLiteral("9600,N,8,1");
    QString m_openError;
    QByteArray m_in;
    int m_commPort = 1;
    int m_inputMode = 0;
    int m_inputLen = 0;
    int m_inBufferSize = 16384;
    int m_rThreshold = 0;
    int m_sThreshold = 0;
    struct ReleasedLine
    {
        bool open = false;
        int commPort = 1;
        QString settings;
        int rThreshold = 0;
    };
    std::optional<ReleasedLine> m_released;
    int m_commEvent = 0;
    bool m_thresholdRaised = false;
    bool m_overflowRaised = false;
};

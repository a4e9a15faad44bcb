#include "console/WriteConfirmation.h"

#include "link/Crc16.h"
#include "link/FrameMeaning.h"
#include "link/HexText.h"
#include "link/Protocol.h"
#include "serial/MSComm.h"

#include <QLineEdit>

#include <algorithm>

namespace console {

namespace {

enum Verdict
{
    Confirmed,
    Refused,
    Unconfirmed,
};

constexpr qsizetype kEchoLen = 8;
constexpr qsizetype kExceptionLen = 5; // station, function | 0x80, code, CRC

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes, qsizetype count)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(count)};
}

} // namespace

WriteConfirmation::WriteConfirmation(serial::MSComm& comm, QObject* parent)
    : QObject(parent), m_comm(comm)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { end(Unconfirmed); });
}

void WriteConfirmation::expect(const rtu::RequestFrame& sent, const QString& command,
                               std::vector<Restore> onFailure)
{
    if (m_waiting) {
        end(Unconfirmed);
    }
    m_sent = sent;
    m_command = command;
    m_onFailure = std::move(onFailure);
    m_reply.clear();
    m_waiting = true;
    m_onReceived = connect(&m_comm, &serial::MSComm::bytesReceived, this,
                           [this](const QByteArray& bytes) { received(bytes); });
    m_onSent = connect(&m_comm, &serial::MSComm::bytesSent, this, [this] { end(Unconfirmed); });
    m_timeout.start(kTimeout);
}

void WriteConfirmation::received(const QByteArray& bytes)
{
    m_reply.append(bytes);
    const auto* sent = m_sent.data();
    const bool exception = m_reply.size() >= 2 &&
                           static_cast<std::uint8_t>(m_reply[1]) == (sent[1] | rtu::kExceptionBit);
    if (exception && m_reply.size() >= kExceptionLen) {
        m_reply.truncate(kExceptionLen);
        const bool fromTheStation = static_cast<std::uint8_t>(m_reply[0]) == sent[0];
        end(fromTheStation && rtu::crcMatches(bytesOf(m_reply, kExceptionLen)) ? Refused
                                                                               : Unconfirmed);
    } else if (!exception && m_reply.size() >= kEchoLen) {
        m_reply.truncate(kEchoLen);
        const bool echo =
            std::equal(m_sent.begin(), m_sent.end(), bytesOf(m_reply, kEchoLen).begin());
        end(echo ? Confirmed : Unconfirmed);
    }
}

void WriteConfirmation::end(int verdict)
{
    disconnect(m_onReceived);
    disconnect(m_onSent);
    m_timeout.stop();
    m_waiting = false;
    const QByteArray reply = m_reply;
    QString message;
    if (verdict != Confirmed) {
        message =
            failureText(m_command, verdict == Refused ? static_cast<std::uint8_t>(reply[2]) : -1);
    }
    std::vector<Restore> restore = verdict == Confirmed ? std::vector<Restore>{} : m_onFailure;
    m_onFailure.clear();
    // Told from the event loop: a message box opened by whoever hears it must
    // not run inside the port's read.
    QMetaObject::invokeMethod(
        this,
        [this, reply, message, restore] {
            if (message.isEmpty()) {
                emit confirmed(reply);
                return;
            }
            for (const Restore& r : restore) {
                if (r.box) {
                    r.box->setText(r.text);
                }
            }
            emit failed(message, reply);
        },
        Qt::QueuedConnection);
}

QString WriteConfirmation::failureText(const QString& command, int exceptionCode)
{
    if (exceptionCode < 0) {
        return tr("%1失败：传感器未确认").arg(command);
    }
    const auto code = static_cast<std::uint8_t>(exceptionCode);
    const QString hex = QString::fromStdString(rtu::FormatHex(code));
    const QString name = QString::fromStdString(rtu::exceptionName(code));
    return name.isEmpty() ? tr("%1失败：传感器以异常应答 %2").arg(command, hex)
                          : tr("%1失败：传感器以异常应答 %2（%3）").arg(command, hex, name);
}

} // namespace console

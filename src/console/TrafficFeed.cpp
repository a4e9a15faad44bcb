/*
 * Turns what passes on the line into entries of the traffic record and tells listeners when it
 * grew. Sent and received bytes, frames from a lent line and notes take one path: remember the
 * record's end, hand the entry over, then let afterChange() set the timer and compare ends. When
 * the timer runs out, onDeadline() polls the record so that a frame ended by silence is closed.
 * Times are nanoseconds on the clock of MSComm::steadyNowNs().
 */
#include "console/TrafficFeed.h"

#include "bus/RequestCore.h"
#include "serial/MSComm.h"

#include <QDateTime>

#include <chrono>
#include <span>

namespace console {

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

} // namespace

TrafficFeed::TrafficFeed(serial::MSComm& comm, QObject* parent) : QObject(parent), m_comm(comm)
{
    // Wall clock minus steady clock, worked out once: entries carry steady times, and this is what
    // turns them into a time of day.
    m_log.setEpochOffsetNs(QDateTime::currentMSecsSinceEpoch() * 1'000'000 -
                           serial::MSComm::steadyNowNs());
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &TrafficFeed::onDeadline);
    connect(&comm, &serial::MSComm::bytesSent, this, &TrafficFeed::onSent);
    connect(&comm, &serial::MSComm::bytesReceived, this, &TrafficFeed::onReceived);
    m_log.setHeardSink([this](const listening::HeardFrame& frame) { emit frameHeard(frame); });
}

void TrafficFeed::followRate()
{
    // "9600,N,8,1": the rate is what the framer's silence depends on.
    const QString settings = m_comm.Settings();
    // Text that does not start with a number gives 0, and the record keeps the rate it had.
    const int rate = QStringView(settings).left(settings.indexOf(u',')).toInt();
    if (rate > 0) {
        m_log.setBaud(rate);
    }
}

void TrafficFeed::onSent(const QByteArray& bytes, qint64 atNs)
{
    // Taken before the record is touched, since afterChange() finds new rows by comparing with it.
    // The rate is brought up to date before the bytes go in, so they are timed at the current
    // speed.
    const std::uint64_t endBefore = m_log.endSeq();
    followRate();
    m_log.sent(bytesOf(bytes), atNs);
    afterChange(endBefore);
}

void TrafficFeed::onReceived(const QByteArray& bytes, qint64 atNs)
{
    const std::uint64_t endBefore = m_log.endSeq();
    followRate();
    m_log.received(bytesOf(bytes), atNs);
    afterChange(endBefore);
}

void TrafficFeed::addFrame(const bus::Traffic& frame)
{
    // Has to count on the same clock as steadyNowNs(), because onDeadline() polls the same record
    // with that one.
    const qint64 atNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(frame.at.time_since_epoch()).count();
    const QByteArray bytes(reinterpret_cast<const char*>(frame.bytes.data()),
                           static_cast<qsizetype>(frame.bytes.size()));
    switch (frame.kind) {
    case bus::Traffic::Kind::Sent:
        onSent(bytes, atNs);
        return;
    case bus::Traffic::Kind::TimedOut:
        // Nothing came: the next request marks this one unanswered.
        return;
    // The kind is dropped here: the record gets the bare bytes, as it does from the tap.
    case bus::Traffic::Kind::Reply:
    case bus::Traffic::Kind::Exception:
    case bus::Traffic::Kind::Stray:
    case bus::Traffic::Kind::Damaged:
        onReceived(bytes, atNs);
        return;
    }
}

void TrafficFeed::onDeadline()
{
    const std::uint64_t endBefore = m_log.endSeq();
    m_log.poll(serial::MSComm::steadyNowNs());
    afterChange(endBefore);
}

void TrafficFeed::addNote(qint64 atNs, const QString& text)
{
    const std::uint64_t endBefore = m_log.endSeq();
    m_log.addNote(atNs, text.toStdString());
    afterChange(endBefore);
}

void TrafficFeed::noteLine()
{
    const QString line = tr("串口 COM%1（%2）").arg(m_comm.CommPort()).arg(m_comm.Settings());
    QString text;
    if (m_comm.PortOpen()) {
        text = tr("%1已打开").arg(line);
    } else if (const QString why = serial::openFailureText(m_comm.openFailure()); !why.isEmpty()) {
        // Both places are filled in one pass, so a percent sign inside the line's text or the
        // reason is left alone.
        text = tr("%1未能打开：%2").arg(line, why);
    } else {
        text = tr("%1未打开").arg(line);
    }
    addNote(serial::MSComm::steadyNowNs(), text);
}

void TrafficFeed::clear()
{
    m_log.clear();
    // Sent directly, so a clear is announced even if the record's end number stays where it was.
    emit changed();
}

void TrafficFeed::setPaused(bool paused)
{
    m_log.setPaused(paused);
}

void TrafficFeed::setListening(bool listening)
{
    const std::uint64_t endBefore = m_log.endSeq();
    followRate();
    m_log.setListening(listening);
    afterChange(endBefore);
}

void TrafficFeed::afterChange(std::uint64_t endBefore)
{
    if (const auto deadline = m_log.deadlineNs()) {
        // 1.2 ms left becomes a wait of 2 ms. A deadline already past gives 0, which fires on the
        // next turn of the event loop rather than from inside this call.
        const qint64 waitNs = *deadline - serial::MSComm::steadyNowNs();
        // Rounded up: a timer that fires early finds the frame still open.
        m_deadline.start(static_cast<int>(std::max<qint64>(0, (waitNs + 999'999) / 1'000'000)));
    } else if (m_deadline.isActive()) {
        m_deadline.stop();
    }
    // Bytes that add no row yet leave the end as it was and stay quiet.
    if (m_log.endSeq() != endBefore) {
        emit changed();
    }
}

} // namespace console

/*
 * Turns line events into time stamps and builds the lamp tooltips from them on demand. Each event
 * stores its stamp before emitting changed(), so a slot that fetches a tip at once gets the new
 * text, and then adds a note to the traffic record. The stamps are wall-clock times to show; the
 * notes take the steady clock.
 */
#include "console/LineHistory.h"

#include "console/MessageTexts.h"
#include "console/TrafficFeed.h"
#include "serial/MSComm.h"

namespace console {

namespace {

QString timeOfDay(const QDateTime& at)
{
    return at.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

LineHistory::LineHistory(const serial::MSComm& comm, TrafficFeed& traffic, QObject* parent)
    : QObject(parent), m_comm(comm), m_traffic(traffic)
{
}

void LineHistory::lost(const QString& why)
{
    m_lostAt = QDateTime::currentDateTime();
    m_lostWhy = why;
    // An invalid time means "not yet", so history() leaves out the return from an earlier loss
    // while this one lasts.
    m_regainedAt = QDateTime();
    emit changed();
    m_traffic.addNote(serial::MSComm::steadyNowNs(), tr("线路中断：%1").arg(why));
}

void LineHistory::regained()
{
    m_regainedAt = QDateTime::currentDateTime();
    emit changed();
    m_traffic.addNote(serial::MSComm::steadyNowNs(), tr("线路恢复，已按原设置重新打开"));
}

void LineHistory::appeared()
{
    m_appearedAt = QDateTime::currentDateTime();
    emit changed();
    m_traffic.addNote(serial::MSComm::steadyNowNs(), tr("设备已接上，串口已打开"));
}

QString LineHistory::whyNotOpen() const
{
    if (m_comm.PortOpen()) {
        return {};
    }
    if (m_comm.watchingForMissingDevice()) {
        return serial::openFailureText(m_comm.openFailure()) + QLatin1Char('\n') +
               tr("设备接上后自动打开。");
    }
    if (m_comm.watchingForLine()) {
        return tr("线路于 %1 断开（系统报告：%2），设备回来后自动重新打开。")
            .arg(timeOfDay(m_lostAt), m_lostWhy);
    }
    return serial::openFailureText(m_comm.openFailure());
}

QStringList LineHistory::history() const
{
    // Lost at 10:02:05 and back at 10:02:40 gives two lines in that order. A later loss does not
    // clear m_appearedAt, so its line stays last even when it is the oldest.
    QStringList lines;
    if (m_lostAt.isValid()) {
        lines << tr("线路断开于 %1（系统报告：%2）").arg(timeOfDay(m_lostAt), m_lostWhy);
    }
    if (m_regainedAt.isValid()) {
        lines << tr("线路恢复于 %1").arg(timeOfDay(m_regainedAt));
    }
    if (m_appearedAt.isValid()) {
        lines << tr("设备接上于 %1").arg(timeOfDay(m_appearedAt));
    }
    return lines;
}

QString LineHistory::redLampTip() const
{
    QStringList lines{MessageTexts::lampTip};
    if (const QString why = whyNotOpen(); !why.isEmpty()) {
        lines << why;
    }
    return (lines + history()).join(QLatin1Char('\n'));
}

QString LineHistory::lampTip() const
{
    return (QStringList{MessageTexts::lampTip} + history()).join(QLatin1Char('\n'));
}

} // namespace console

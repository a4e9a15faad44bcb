#include "console/TrafficModel.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

TrafficModel::TrafficModel(const traffic::TrafficLog& log, QObject* parent)
    : QAbstractTableModel(parent), m_log(log), m_first(log.firstSeq()), m_end(log.endSeq()),
      m_clears(log.clears())
{
}

int TrafficModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_end - m_first);
}

int TrafficModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const TrafficModel::Shown& TrafficModel::shown(int row) const
{
    const std::uint64_t seq = m_first + static_cast<std::uint64_t>(row);
    Shown& slot = m_cache[seq % m_cache.size()];
    if (slot.seq == seq && slot.clears == m_clears) {
        return slot;
    }
    const traffic::RowText text = m_log.row(seq);
    slot.seq = seq;
    slot.clears = m_clears;
    slot.time =
        QDateTime::fromMSecsSinceEpoch(text.epochMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    slot.direction = QString::fromStdString(text.direction);
    slot.hex = QString::fromStdString(text.hex);
    slot.meaning = QString::fromStdString(text.meaning);
    slot.crc = QString::fromStdString(text.crc);
    slot.replyTime = QString::fromStdString(text.replyMs);
    const traffic::Entry& entry = m_log.entry(seq);
    slot.exception = entry.kind == traffic::Entry::Kind::Reply && entry.bytes.size() >= 2 &&
                     (entry.bytes[1] & 0x80) != 0;
    slot.alarm =
        entry.unanswered || (entry.kind != traffic::Entry::Kind::Note && text.crc != "正确");
    return slot;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const Shown& row = shown(index.row());
        switch (index.column()) {
        case Time:
            return row.time;
        case Direction:
            return row.direction;
        case Hex:
            return row.hex;
        case Meaning:
            return row.meaning;
        case Crc:
            return row.crc;
        case ReplyTime:
            return row.replyTime;
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        const Shown& row = shown(index.row());
        if (row.alarm) {
            return QBrush(QColor(0xC0, 0x00, 0x00));
        }
        if (row.exception) {
            return QBrush(QColor(0xA0, 0x50, 0x00));
        }
        if (row.direction == QStringLiteral("事件")) {
            return QBrush(QColor(0x00, 0x40, 0xA0));
        }
        return {};
    }
    if (role == Qt::TextAlignmentRole && index.column() == ReplyTime) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case Time:
        return QStringLiteral("时间");
    case Direction:
        return QStringLiteral("方向");
    case Hex:
        return QStringLiteral("报文");
    case Meaning:
        return QStringLiteral("含义");
    case Crc:
        return QStringLiteral("CRC");
    case ReplyTime:
        return QStringLiteral("应答时间(ms)");
    default:
        return {};
    }
}

QString TrafficModel::rowText(int row) const
{
    const Shown& r = shown(row);
    return QStringList{r.time, r.direction, r.hex, r.meaning, r.crc, r.replyTime}.join(u'\t');
}

void TrafficModel::sync(std::optional<std::uint64_t> changedFrom)
{
    if (m_log.clears() != m_clears) {
        beginResetModel();
        m_clears = m_log.clears();
        m_first = m_log.firstSeq();
        m_end = m_log.endSeq();
        endResetModel();
        return;
    }
    const std::uint64_t first = m_log.firstSeq();
    if (first > m_first) {
        const std::uint64_t gone = std::min(first, m_end) - m_first;
        if (gone > 0) {
            beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
            m_first += gone;
            endRemoveRows();
        }
        if (m_first < first) {
            // Every row shown dropped off, and more behind them.
            m_first = m_end = first;
        }
    }
    if (changedFrom && *changedFrom < m_end && *changedFrom >= m_first) {
        for (std::uint64_t seq = *changedFrom; seq < m_end; ++seq) {
            m_cache[seq % m_cache.size()].seq = traffic::Entry::kNone;
        }
        emit dataChanged(index(static_cast<int>(*changedFrom - m_first), 0),
                         index(rowCount() - 1, ColumnCount - 1));
    }
    const std::uint64_t end = m_log.endSeq();
    if (end > m_end) {
        const int from = rowCount();
        beginInsertRows({}, from, from + static_cast<int>(end - m_end) - 1);
        m_end = end;
        endInsertRows();
    }
}

/*
 * Shows a span of the record's sequence numbers, m_first up to but not including m_end, as table
 * rows: row r is entry m_first + r. Reads of a row's content go through shown(), which words an
 * entry on demand and keeps it in a small cache. The span moves only in sync(), inside Qt's begin
 * and end calls, so the row count a view sees always matches the signals it got, however far the
 * record has run ahead. The record must outlive the model.
 */
#include "console/TrafficModel.h"

#include "util/FieldFormat.h"

#include <QBrush>
#include <QColor>

namespace console {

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
    // With 256 slots, entry 300 lands in slot 44, as do 44 and 556. The reference returned holds
    // its row only until another row with the same slot is asked for.
    const std::uint64_t seq = m_first + static_cast<std::uint64_t>(row);
    Shown& slot = m_cache[seq % m_cache.size()];
    // The count of clears is compared too, so a sequence number met again after a clear does not
    // bring back the old row's texts.
    if (slot.seq == seq && slot.clears == m_clears) {
        return slot;
    }
    const traffic::RowText text = m_log.row(seq);
    slot.seq = seq;
    slot.clears = m_clears;
    slot.texts = {
        // "2026-12-31T09:18:28.123+08:00" -> "09:18:28.123", the same local
        // time the saved file gives; QDateTime's conversion is slower.
        QString::fromStdString(util::isoTime(text.epochMs).substr(11, 12)),
        QString::fromStdString(text.direction),
        QString::fromStdString(text.hex),
        QString::fromStdString(text.meaning),
        QString::fromStdString(text.crc),
        QString::fromStdString(text.replyMs),
    };
    const traffic::Entry& entry = m_log.entry(seq);
    // An exception reply has the top bit of its second byte set: 0x83 answers function 0x03. The
    // size is tested first because a short frame may have no second byte.
    const bool exception = entry.kind == traffic::Entry::Kind::Reply && !entry.unknown &&
                           entry.bytes.size() >= 2 && (entry.bytes[1] & 0x80) != 0;
    // The order decides: a note is settled before its CRC text is looked at, and an exception with
    // a bad CRC is shown as damaged, not as an exception.
    if (entry.kind == traffic::Entry::Kind::Note) {
        slot.color = QColor(0x00, 0x40, 0xA0);
    } else if (entry.unanswered || text.crc != "正确") {
        slot.color = QColor(0xC0, 0x00, 0x00);
    } else if (exception) {
        slot.color = QColor(0xA0, 0x50, 0x00);
    } else {
        slot.color = QColor();
    }
    return slot;
}

const QString& TrafficModel::cellString(int row, int column) const
{
    // The column is not checked here as it is in data(): callers pass 0 to ColumnCount - 1.
    return shown(row).texts[static_cast<std::size_t>(column)];
}

QColor TrafficModel::cellColor(int row) const
{
    return shown(row).color;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (index.column() < 0 || index.column() >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return shown(index.row()).texts[static_cast<std::size_t>(index.column())];
    }
    if (role == Qt::ForegroundRole) {
        const QColor color = shown(index.row()).color;
        return color.isValid() ? QVariant(QBrush(color)) : QVariant();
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
    return QStringList(r.texts.begin(), r.texts.end()).join(u'\t');
}

void TrafficModel::sync(std::optional<std::uint64_t> changedFrom)
{
    // After a clear the old rows have no counterpart, so the view starts afresh. Otherwise the
    // front is trimmed first, then changed rows are reported, then new ones added: the row numbers
    // below count from the new front.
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
        // Showing 100 to 149 with the record now starting at 120, 20 rows go. If it starts at 200,
        // all 50 go and the span jumps to 200, empty.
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
    // A change outside the span needs no signal: that row is either gone or about to be inserted.
    if (changedFrom && *changedFrom < m_end && *changedFrom >= m_first) {
        for (std::uint64_t seq = *changedFrom; seq < m_end; ++seq) {
            // kNone makes the slot miss, so the row is worded again when next shown. A slot
            // holding some other row merely costs that row a rewording.
            m_cache[seq % m_cache.size()].seq = traffic::Entry::kNone;
        }
        emit dataChanged(index(static_cast<int>(*changedFrom - m_first), 0),
                         index(rowCount() - 1, ColumnCount - 1));
    }
    const std::uint64_t end = m_log.endSeq();
    if (end > m_end) {
        // With 30 rows shown and 5 new entries, rows 30 to 34 are inserted.
        const int from = rowCount();
        beginInsertRows({}, from, from + static_cast<int>(end - m_end) - 1);
        m_end = end;
        endInsertRows();
    }
}

} // namespace console

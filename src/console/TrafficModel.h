#pragma once

#include "traffic/TrafficLog.h"

#include <QAbstractTableModel>
#include <QColor>

#include <array>

namespace console {

// The monitor's rows: a table over the traffic record's ring. The model
// follows the record only when sync() is called, so a view can take new rows
// in batches; rows that dropped off the record's front are removed, new ones
// inserted, and a clear resets it.
class TrafficModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        Time,
        Direction,
        Hex,
        Meaning,
        Crc,
        ReplyTime,
        ColumnCount,
    };

    explicit TrafficModel(const traffic::TrafficLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Brings the rows up to the record; `changedFrom` is the first row of
    // the record that changed in place (a request marked unanswered).
    void sync(std::optional<std::uint64_t> changedFrom);
    // The row's text as the operator reads it, columns separated by tabs.
    QString rowText(int row) const;
    // What the delegate paints: a cell's text and its row's colour
    // (invalid: the palette's).
    const QString& cellString(int row, int column) const;
    QColor cellColor(int row) const;

private:
    struct Shown
    {
        std::uint64_t seq = traffic::Entry::kNone;
        std::uint64_t clears = 0;
        std::array<QString, ColumnCount> texts;
        QColor color; // bad CRC, too short or unanswered; exception; note
    };
    // Meanings are worked out when a row is shown; the rows on screen are
    // consecutive, so a small cache indexed by sequence number holds them.
    const Shown& shown(int row) const;

    const traffic::TrafficLog& m_log;
    std::uint64_t m_first = 0;
    std::uint64_t m_end = 0;
    std::uint64_t m_clears = 0;
    mutable std::array<Shown, 256> m_cache;
};

} // namespace console

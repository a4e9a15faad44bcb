#pragma once

#include "readings/ReadingsLog.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace console {

// What a window that measures through the main window's line sees of it,
// and the little it may ask of it: the readings the window's polls take, the
// line's loss and return, where the line is (station, port, rate), a read of
// the range coefficient, and polling of its own while the operator runs
// none. The main window owns it and reports into it; the measuring window
// never reaches into the main window.
class BenchLine : public QObject
{
    Q_OBJECT

public:
    struct Facts
    {
        int station = 1;    // the station the window's polls go to
        QString port;       // "COM4"
        int baud = 9600;    // the line's rate
        bool open = false;  // the port is open
        bool valid = false; // the station box holds a station (1 to 247)
        // Why nothing may be sent now (the line is only listened to); empty
        // when requests may go out.
        QString refusal;
    };
    // What the main window lends: its facts, and its "读出" (the coefficient
    // read through the same gate as the operator's).
    struct Window
    {
        std::function<Facts()> facts;
        std::function<void()> readCoefficient;
    };

    // `poll` is the main window's poll timer.
    BenchLine(QTimer& poll, Window window, QObject* parent = nullptr);

    Facts facts() const { return m_window.facts(); }
    // The reply comes as coefficient().
    void readCoefficient() { m_window.readCoefficient(); }

    // Polls every `intervalMs` unless polling is on already (the operator's,
    // or one started here before): true when it started it.
    bool startPolling(int intervalMs);
    // Stops the polling startPolling() started, unless the operator has
    // taken it over since (pressed "循环" or "停止"): a poll the operator runs
    // is left alone.
    void stopPolling();
    bool pollingStartedHere() const { return m_started; }
    // The interval of the polling under way, whoever started it.
    std::optional<int> pollingInterval() const;

    // The main window reports these.
    void operatorPolls();
    void reportReading(const readings::Reading& taken) { emit reading(taken); }
    void reportLost() { emit lost(); }
    void reportBack() { emit restored(); }
    void reportCoefficient(quint16 value) { emit coefficient(value); }

signals:
    // Polling started or stopped here: whoever follows the window's polling
    // (whether the line may be only listened to) looks again.
    void pollingChanged();
    // A measurement the main window took, stamped when it was recorded.
    void reading(const readings::Reading& taken);
    void lost();
    void restored();
    void coefficient(quint16 value);

private:
    QTimer& m_poll;
    Window m_window;
    bool m_started = false;
};

} // namespace console

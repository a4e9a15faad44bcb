#pragma once

#include "console/StationProbe.h"
#include "scan/AllRatesWalk.h"
#include "scan/ScanRange.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace console {
class StationProbe;

// The search for the stations on the line: asks each address of a range in
// turn, one request at a time on the event loop, and lists those that answer;
// with "所有波特率", the whole range at 4800, 9600, 14400 and 19200 baud in
// turn, each station listed with the rate it answered at.
// While it runs the scan owns the line; the main window hears of it through
// lineWanted() (before the port is opened here) and lineFreed() (after it is
// closed again, whether the scan ended, was stopped or the dialog closed).
class frmScan : public QDialog
{
    Q_OBJECT

public:
    explicit frmScan(QWidget* parent = nullptr);
    ~frmScan() override;

    // Where the line is and at what rate; an empty location means no port
    // has been chosen.
    void setLine(const QString& location, int baud);
    // Sees every frame the search puts on the line and gets back.
    void setTrafficTap(StationProbe::Tap tap);
    // Why the line cannot be had now (it is only listened to, say); empty
    // when it can. Asked before lineWanted().
    void setLineRefusal(std::function<QString()> refusal) { m_lineRefusal = std::move(refusal); }
    bool scanning() const { return m_walk.has_value(); }

signals:
    void lineWanted();
    void lineFreed();
    // A message for the operator, through the main window's message boxes.
    void refused(const QString& message);
    // The line went away and the scan ended: what to tell the operator. The
    // line has been freed by then.
    void lineLost(const QString& message);
    void stationPicked(int station);
    // With stationPicked: the rate that station answered at.
    void ratePicked(int rate);
    // A search over every rate asks at `rate` from now on.
    void rateSwitched(int rate);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void cmdStart_Click();
    void cmdStop_Click();
    void askNext();
    // The station handed out last, still waiting for its answer.
    bool asking(int station) const;
    void onAnswer(int station, const QString& direction, double replyMs);
    void onSilence(int station);
    void finish(const QString& outcome);
    void showProgress();
    void addFound(int station, int rate, const QString& direction, double replyMs);

    QString m_location;
    int m_baud = 9600;
    std::function<QString()> m_lineRefusal;
    // A search at the line's rate is the walk over that one rate.
    std::optional<scan::AllRatesWalk> m_walk;
    int m_openRate = 0; // the rate the probe's line is open at
    QElapsedTimer m_stationClock;
    std::unique_ptr<StationProbe> m_probe;

    QLineEdit* txtFrom = nullptr;
    QLineEdit* txtTo = nullptr;
    QLineEdit* txtTimeout = nullptr;
    QCheckBox* chkAllRates = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdStop = nullptr;
    QProgressBar* prgScan = nullptr;
    QLabel* lblAsking = nullptr;
    QLabel* lblTimeLeft = nullptr;
    QTableWidget* lstFound = nullptr;
    QTimer* tmrTimeLeft = nullptr;
};

} // namespace console

#pragma once

#include "console/VerifyForm.h"
#include "verify/VerificationRecord.h"
#include "verify/VerificationRun.h"

#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace console {

class BenchLine;

// The verification run in a window of its own: the operator sets the vane at
// each reference point, clockwise and back, and records; the window shows
// the step, the live reading and its error, the table of steps, the chart
// and the verdict, and writes the run's record (JSON, CSV, the PDF
// certificate and its line in the summary file) when the run ends. It takes
// the readings the main window's polls take, and polls at its own interval
// while the operator polls not.
class frmVerify : public QWidget, private VerifyForm
{
    Q_OBJECT

public:
    // Messages go to the main window's one message box seam.
    using Message = std::function<void(const QString& text, QMessageBox::Icon icon)>;

    // `settingsFolder` keeps the window's settings between runs and starts
    // (verify.ini); the records go to the tool's records folder.
    frmVerify(BenchLine& line, Message message, const QString& settingsFolder,
              QWidget* parent = nullptr);
    ~frmVerify() override;

    // Where the runs' files go; empty (the default) is the tool's records
    // folder (util::dataFolder).
    void setRecordFolder(const QString& folder) { m_recordFolder = folder; }
    bool running() const { return m_run && !m_run->ended(); }
    const verify::VerificationRun* run() const { return m_run.get(); }
    // The files the last run wrote, the summary file last; empty before a
    // run ended, or when its record could not be written.
    const QStringList& savedFiles() const { return m_saved; }

    // How long without a reading before the window says so.
    static constexpr int kQuietMs = 3000;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cmdStart_Click();
    void cmdRecord_Click();
    void cmdSkip_Click();
    void cmdAbort_Click();
    void cmdNext_Click();

    void readingTaken(const readings::Reading& reading);
    void apply(verify::Update update);
    void showStep();
    void showResults();
    void addRow(const verify::StepResult& step);
    // The run is over: the verdict, the record written, polling of its own
    // stopped. `quietly`: no message box (the window is going).
    void finishRun(bool quietly);
    void setRunning(bool running);
    void clearResults();
    std::optional<verify::RunSettings> settingsFromFields();
    void refuse(const QString& message, QWidget* field);
    void loadSettings();
    void saveSettings() const;
    QString settingsPath() const;

    BenchLine& m_line;
    Message m_message;
    QString m_settingsFolder;
    QString m_recordFolder;
    std::unique_ptr<verify::VerificationRun> m_run;
    // Who, what and where, filled at the start and completed at the end.
    verify::VerificationRecord m_record;
    bool m_coefficientWanted = false;
    QStringList m_saved;
    // Strikes when no reading has come for a while during a run.
    QTimer* m_quiet = nullptr;
    bool m_quietShown = false;
};

} // namespace console

#pragma once

#include "readings/Records.h"
#include "readings/SpanTracker.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace util {
class AtomicFile;
}

class QAction;
class QComboBox;
class QGroupBox;
class QMenu;
class QProgressBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace console {
class WindDial;
class WindTrend;

// The wind window: the dial, the trend over a chosen span with its
// statistics, reference marks against the sensor, and saving both as CSV.
// It reads the main window's readings log and follows it only while shown:
// closed, it costs nothing per reading. It can be resized: the dial and the
// trend grow with it, and the trend takes as many columns as it is wide.
class frmWind : public QWidget
{
    Q_OBJECT

public:
    // Messages go to the main window's one message box seam.
    using Message = std::function<void(const QString& text, QMessageBox::Icon icon)>;
    // Asks where to save; an empty answer cancels.
    using FileChooser = std::function<QString(const QString& caption, const QString& proposed)>;

    // The trend's columns at the window's first size; they follow the
    // plot's width from then on.
    static constexpr int kColumns = 480;
    // 1 minute, 10 minutes, 1 hour: the span selector's entries in order.
    static constexpr std::array<long long, 3> kSpansMs = {60'000, 600'000, 3'600'000};
    // A mark is the mean of the readings of this long before it.
    static constexpr long long kMarkMs = 2000;
    // The window draws what the readings did about this often at most (five
    // times a second): polling every 50 ms, every fourth reading is drawn;
    // every 200 ms or slower, every one. The statistics and the trend take in
    // every reading whatever the rate. Drawing each reading at 50 ms cost a
    // quarter more CPU per poll than the window closed.
    static constexpr int kRefreshMs = 200;
    // The trend takes its new width once a resize has rested this long, not
    // at every step of a drag.
    static constexpr int kRefitMs = 150;
    // Readings are saved a few milliseconds of work at a time, the event loop
    // running between, so a day of them (over a second of formatting) never
    // holds polling up and the progress shows. Held up longer, a poll held at
    // the quiet-line gate would reach its longest wait and go out over a
    // reply still to be handled.
    static constexpr int kSaveSliceMs = 5;

    frmWind(const readings::ReadingsLog& log, Message message, const QString& folder,
            QWidget* parent = nullptr);
    ~frmWind() override;

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    const readings::SpanTracker& span(std::size_t index) const { return m_spans[index]; }
    const readings::SpanTracker& chosenSpan() const;
    const std::vector<readings::Mark>& marks() const { return m_marks; }

    // New readings are in the log.
    void readingsAdded();

    // "保存读数…" offers the span shown and every reading held.
    enum class ReadingsChoice
    {
        Span,
        All,
    };
    void saveReadings(ReadingsChoice choice);
    // Readings are being written to a file.
    bool saving() const { return m_saving != nullptr; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void placeControls();
    void refitTrend();
    void describeReadingsChoices();
    void saveNextSlice();
    void finishSaving(const std::optional<std::string>& failure);
    void cboSpan_Click(int index);
    void cmdMark_Click();
    void cmdSaveMarks_Click();
    void refresh();
    void showLatest();
    void showStatistics();
    void save(const QString& caption, const QString& proposed, const std::string& bytes,
              const QString& notSaved, int rows);

    const readings::ReadingsLog& m_log;
    Message m_message;
    QString m_folder;
    FileChooser m_chooseFile;
    std::array<readings::SpanTracker, 3> m_spans;
    std::vector<readings::Mark> m_marks;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_refitTimer = nullptr;
    QElapsedTimer m_sinceRefresh;

    struct ReadingsSave
    {
        std::unique_ptr<util::AtomicFile> file;
        QString path;
        std::uint64_t nextSeq = 0;
        std::uint64_t endSeq = 0;
        std::uint64_t total = 0;
        std::size_t rows = 0;
    };
    std::unique_ptr<ReadingsSave> m_saving;
    QTimer* m_saveTimer = nullptr;

    WindDial* dialWind = nullptr;
    QLabel* lblLatest = nullptr;
    QLabel* lblSpanCaption = nullptr;
    QComboBox* cboSpan = nullptr;
    WindTrend* plotWind = nullptr;
    QLabel* lblSpanCount = nullptr;
    QLabel* lblMean = nullptr;
    QLabel* lblSigma = nullptr;
    QLabel* lblArc = nullptr;
    QLabel* lblOutOfRange = nullptr;
    QGroupBox* fraStatistics = nullptr;
    QGroupBox* fraMarks = nullptr;
    QLabel* lblRefAngle = nullptr;
    QLabel* lblMarkHint = nullptr;
    QLineEdit* txtRefAngle = nullptr;
    QPushButton* cmdMark = nullptr;
    QTableWidget* tblMarks = nullptr;
    QLabel* lblMaxError = nullptr;
    QPushButton* cmdSaveReadings = nullptr;
    QPushButton* cmdSaveMarks = nullptr;
    QMenu* mnuSaveReadings = nullptr;
    QAction* actSaveSpan = nullptr;
    QAction* actSaveAll = nullptr;
    QProgressBar* barSaving = nullptr;
    QLabel* lblSaved = nullptr;
};

} // namespace console

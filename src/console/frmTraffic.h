#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace console {

class FrameTable;
class SendFrameDialog;
class TrafficFeed;
class TrafficModel;

// The line monitor: every frame on the line with its time, meaning, CRC and
// reply time, and the session's counts. A view on the traffic record the main
// window keeps from the start; built when first opened, it can stay open
// while polling.
class frmTraffic : public QWidget
{
    Q_OBJECT

public:
    // Messages go through the main window's one seam.
    using Notify = std::function<void(const QString& text, QMessageBox::Icon icon)>;
    // Asks where to save; empty when the operator cancelled.
    using PathChooser = std::function<QString()>;

    frmTraffic(console::TrafficFeed& feed, Notify notify, QWidget* parent = nullptr);
    ~frmTraffic() override;

    void setPathChooser(PathChooser chooser) { m_choosePath = std::move(chooser); }
    // Writes every row held as CSV, atomically; false (after saying why)
    // when it could not.
    bool saveTo(const QString& path);
    // Takes the rows the record gained since the last time, now.
    void syncNow();

    // What became of a frame asked for by frameWanted: it went out, or it
    // could not (said to the operator).
    void frameSent(const QByteArray& frame);
    void frameRefused(const QString& why);

    // "只监听": whether the line is only listened to now, and why it cannot
    // be (empty when it can), as the window decides.
    void showListening(bool on);
    void setListenAvailable(const QString& whyNot);

signals:
    // "发送帧…": the operator asks for this frame to go out on the line.
    void frameWanted(const QByteArray& frame);
    // "只监听": the operator asks to listen only, or to stop.
    void listenWanted(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cmdPause_Click();
    void cmdClear_Click();
    void cmdCopy_Click();
    void cmdSave_Click();
    void cmdSendFrame_Click();
    void onChanged();
    void showCounters();
    QString chooseSavePath();

    console::TrafficFeed& m_feed;
    Notify m_notify;
    PathChooser m_choosePath;
    TrafficModel* m_model = nullptr;
    QTimer m_batch;
    QElapsedTimer m_lastSync;
    bool m_following = true;

    QLabel* lblCounters = nullptr;
    QPushButton* cmdPause = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdSendFrame = nullptr;
    QCheckBox* chkListen = nullptr;
    FrameTable* lstFrames = nullptr;
    SendFrameDialog* m_sendDialog = nullptr; // built when first opened
};

} // namespace console

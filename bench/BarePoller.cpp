// wx-bench-bare-poller [--designed] DEVICE
//
// The floor of what a Qt Widgets program can spend per poll: a window of the
// tool's size with one label and one line edit, polling register 0 of station
// 1 on DEVICE every 50 ms with a precise timer and showing each reply's value
// in both. No decoding beyond the value, no lamps, no counters: the tool's CPU
// per poll is compared with this.
//
// --designed: the floor of what the tool's window shows, drawn the plain way.
// The same window size and the window's fonts, and only the controls that
// change every poll, of the window's kinds and sizes: the request clears the
// reply box, shows the request's hex text, advances the request counter and
// brings the yellow lamp forward, and is painted before it goes out; the
// reply fills the reply box with its hex text, advances the reply counter,
// shows the 36-point value and brings the green lamp forward. No checks of
// the fields, no tooltips, no serial component, no records: what the tool
// costs beyond this is its own.

#include "console/FontMap.h"
#include "console/PanelCacheStyle.h"
#include "console/StatusLamp.h"
#include "link/HexText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

namespace {

// Station 1, function 03, register 0, one register; its reply is 7 bytes.
constexpr std::uint8_t kQuery[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
constexpr int kReplyLength = 7;

QWidget* holder(QWidget* parent, QRect place)
{
    auto* widget = new QWidget(parent);
    widget->setGeometry(place);
    widget->setAutoFillBackground(true);
    return widget;
}

// The controls of the window that change every poll, where it has them.
struct Designed
{
    explicit Designed(QWidget* window)
    {
        auto* lamps = holder(window, {16, 80, 60, 17});
        yellow = new console::StatusLamp(QColor(0xFA, 0xEE, 0x02), lamps);
        yellow->setGeometry(24, 0, 16, 16);
        green = new console::StatusLamp(QColor(0x28, 0xFA, 0x02), lamps);
        green->setGeometry(24, 0, 16, 16);
        replies = new QLabel(QStringLiteral("0"), holder(window, {88, 80, 57, 17}));
        replies->setGeometry(0, 0, 57, 17);
        replies->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        requests = new QLabel(QStringLiteral("0"), holder(window, {160, 80, 49, 17}));
        requests->setGeometry(0, 0, 49, 17);
        requests->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        value = new QLineEdit(QStringLiteral("0"), holder(window, {24, 128, 353, 105}));
        value->setGeometry(96, 40, 153, 52);
        value->setAlignment(Qt::AlignCenter);
        QFont big(QStringLiteral("SimSun"));
        big.setPointSizeF(36);
        value->setFont(big);
        value->setStyle(new console::PanelCacheStyle(value));
        command = new QLineEdit(window);
        command->setGeometry(72, 368, 305, 21);
        reply = new QPlainTextEdit(window);
        reply->setGeometry(72, 392, 729, 41);
        reply->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }

    void request()
    {
        reply->clear();
        yellow->raise();
        requests->setText(QString::number(++requestCount));
    }

    console::StatusLamp* yellow = nullptr;
    console::StatusLamp* green = nullptr;
    QLabel* requests = nullptr;
    QLabel* replies = nullptr;
    QLineEdit* value = nullptr;
    QLineEdit* command = nullptr;
    QPlainTextEdit* reply = nullptr;
    long long requestCount = 0;
    long long replyCount = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool designed = argc == 3 && std::strcmp(argv[1], "--designed") == 0;
    if (argc != 2 && !designed) {
        std::fprintf(stderr, "usage: wx-bench-bare-poller [--designed] DEVICE\n");
        return 2;
    }
    if (designed) {
        console::installDesignFonts();
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare poller"));
    window.resize(821, 444);
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    std::unique_ptr<Designed> shown;
    if (designed) {
        shown = std::make_unique<Designed>(&window);
    } else {
        label = new QLabel(QStringLiteral("0"), &window);
        label->setGeometry(16, 16, 200, 24);
        edit = new QLineEdit(QStringLiteral("0"), &window);
        edit->setGeometry(16, 56, 200, 52);
    }

    QSerialPort port(QString::fromLocal8Bit(argv[argc - 1]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "wx-bench-bare-poller: %s\n", qPrintable(port.errorString()));
        return 1;
    }
    port.setBaudRate(9600);
    port.setParity(QSerialPort::NoParity);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);

    const QString queryText = QString::fromStdString(rtu::requestText(kQuery));
    QByteArray reply;
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        reply += port.readAll();
        if (reply.size() < kReplyLength) {
            return;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.constData());
        const QString text = QString::number(((bytes[3] << 8) | bytes[4]) / 10.0, 'f', 1);
        if (shown) {
            shown->reply->setPlainText(QString::fromStdString(
                rtu::replyText(std::span(bytes, static_cast<std::size_t>(reply.size())))));
            shown->replies->setText(QString::number(++shown->replyCount));
            shown->value->setText(text);
            shown->green->raise();
        } else {
            label->setText(text);
            edit->setText(text);
        }
        reply.clear();
    });
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        reply.clear();
        if (shown) {
            shown->request();
            // Painted before the request goes out, as the tool does.
            QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
        }
        port.write(reinterpret_cast<const char*>(kQuery), sizeof kQuery);
        if (shown) {
            shown->command->setText(queryText);
        }
    });
    window.show();
    poll.start();
    return QApplication::exec();
}

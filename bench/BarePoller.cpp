// wx-bench-bare-poller DEVICE
//
// The floor of what a Qt Widgets program can spend per poll: a window of the
// tool's size with one label and one line edit, polling register 0 of station
// 1 on DEVICE every 50 ms with a precise timer and showing each reply's value
// in both. No decoding beyond the value, no lamps, no counters: the tool's CPU
// per poll is compared with this.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: wx-bench-bare-poller DEVICE\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare poller"));
    window.resize(821, 444);
    auto* label = new QLabel(QStringLiteral("0"), &window);
    label->setGeometry(16, 16, 200, 24);
    auto* edit = new QLineEdit(QStringLiteral("0"), &window);
    edit->setGeometry(16, 56, 200, 52);

    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "wx-bench-bare-poller: %s\n", qPrintable(port.errorString()));
        return 1;
    }
    port.setBaudRate(9600);
    port.setParity(QSerialPort::NoParity);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);

    // Station 1, function 03, register 0, one register; its reply is 7 bytes.
    static const char query[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, char(0x84), 0x0A};
    QByteArray reply;
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        reply += port.readAll();
        if (reply.size() >= 7) {
            const int value =
                (static_cast<unsigned char>(reply[3]) << 8) | static_cast<unsigned char>(reply[4]);
            const QString text = QString::number(value / 10.0, 'f', 1);
            label->setText(text);
            edit->setText(text);
            reply.clear();
        }
    });
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        reply.clear();
        port.write(query, sizeof query);
    });
    window.show();
    poll.start();
    return QApplication::exec();
}

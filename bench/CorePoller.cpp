// wx-bench-core-poller DEVICE
//
// The floor of what a Qt Core program spends per poll: no window, no output,
// no decoding, only QCoreApplication's event loop, a precise 50 ms timer and
// a QSerialPort, written to and read from the plain way. wx7140d's CPU per
// poll is compared with this as well as with mbpoll.

#include <QCoreApplication>
#include <QSerialPort>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // The same event dispatcher wx7140d runs on.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: wx-bench-core-poller DEVICE\n");
        return 2;
    }
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "wx-bench-core-poller: %s\n", qPrintable(port.errorString()));
        return 1;
    }
    port.setBaudRate(9600);
    port.setParity(QSerialPort::NoParity);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);

    // Station 1, function 03, register 0, one register; its reply is 7 bytes.
    static const char query[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, char(0x84), 0x0A};
    QByteArray reply;
    long long sum = 0;
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        reply += port.readAll();
        if (reply.size() >= 7) {
            sum +=
                (static_cast<unsigned char>(reply[3]) << 8) | static_cast<unsigned char>(reply[4]);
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
    poll.start();
    const int code = QCoreApplication::exec();
    return sum < 0 ? 1 : code;
}

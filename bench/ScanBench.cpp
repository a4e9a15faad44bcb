// wx-bench-scan [--stations A,B,...] [--from N] [--to N] [--timeout MS] [--pace]
//
// The real window searches its line through "搜索设备…" as an operator does:
// COM4 at 9600 baud, the range --from to --to (default 1 to 247), --timeout
// milliseconds a station (default 100). Without --stations nobody answers
// (the line is a pseudo-terminal whose far end stays silent); with them the
// simulated sensor answers at those addresses, with --pace at the wire speed
// of 9600 baud. Prints one line of key=value figures:
//   stations     addresses asked
//   found        stations listed
//   total_ms     开始 pressed -> the line back with the window
//   bound_ms     stations x time-out + 5 %
//   silent_ms    the time-out of every station that did not answer
//   replies_ms   the reply times listed for the stations found
//   overhead_ms  total - silent - replies
//   per_station_overhead_ms  overhead / stations
//   boxes        message boxes the window raised (0 in a clean run)

#include "console/FontMap.h"
#include "console/frmMain.h"
#include "console/frmScan.h"

#include "PseudoTerminal.h"
#include "SimulatedSensor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> addressList(const char* text)
{
    std::vector<std::uint8_t> addresses;
    std::string rest(text);
    std::size_t at = 0;
    while (at <= rest.size()) {
        const std::size_t comma = std::min(rest.find(',', at), rest.size());
        addresses.push_back(static_cast<std::uint8_t>(std::stoi(rest.substr(at, comma - at))));
        at = comma + 1;
    }
    return addresses;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    console::installDesignFonts();

    std::vector<std::uint8_t> stations;
    int from = 1;
    int to = 247;
    int timeoutMs = 100;
    bool pace = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--stations") == 0 && hasValue) {
            stations = addressList(argv[++i]);
        } else if (std::strcmp(argv[i], "--from") == 0 && hasValue) {
            from = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--to") == 0 && hasValue) {
            to = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--timeout") == 0 && hasValue) {
            timeoutMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--pace") == 0) {
            pace = true;
        } else {
            std::fprintf(stderr, "wx-bench-scan: unknown option %s\n", argv[i]);
            return 2;
        }
    }

    QTemporaryDir folder;
    {
        QFile commSet(QDir(folder.path()).filePath("comm.set"));
        if (!commSet.open(QIODevice::WriteOnly) || commSet.write("4,9600\r\n") != 8) {
            std::fprintf(stderr, "wx-bench-scan: cannot write comm.set\n");
            return 1;
        }
    }
    std::unique_ptr<sim::SimulatedSensor> sensor;
    std::unique_ptr<PseudoTerminal> silentLine;
    if (stations.empty()) {
        silentLine = std::make_unique<PseudoTerminal>();
        silentLine->linkAs(QDir(folder.path()).filePath("COM4").toStdString());
    } else {
        sim::SensorOptions options;
        options.address = stations.front();
        options.moreStations.assign(stations.begin() + 1, stations.end());
        options.direction = 1800;
        options.pace = pace;
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
    }

    int boxes = 0;
    console::frmMain window(folder.path(), [&](const console::frmMain::MessageBoxRequest& box) {
        ++boxes;
        std::fprintf(stderr, "message box: %s\n", box.text.toUtf8().constData());
    });
    window.show();

    QElapsedTimer clock;
    double totalMs = 0;
    QTimer::singleShot(300, &window, [&] {
        window.findChild<QPushButton*>("cmdScan")->click();
        auto* dialog = window.findChild<console::frmScan*>("frmScan");
        const std::pair<const char*, int> fields[] = {
            {"txtFrom", from}, {"txtTo", to}, {"txtTimeout", timeoutMs}};
        for (const auto& [name, value] : fields) {
            dialog->findChild<QLineEdit*>(name)->setText(QString::number(value));
        }
        QObject::connect(dialog, &console::frmScan::lineFreed, &app, [&] {
            totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            QTimer::singleShot(0, &app, &QApplication::quit);
        });
        clock.start();
        dialog->findChild<QPushButton*>("cmdStart")->click();
    });
    app.exec();

    auto* list = window.findChild<QTableWidget*>("lstFound");
    const int found = list != nullptr ? list->rowCount() : 0;
    double repliesMs = 0;
    for (int row = 0; row < found; ++row) {
        repliesMs += list->item(row, 2)->text().toDouble();
    }
    const int asked = to - from + 1;
    const double silentMs = static_cast<double>(asked - found) * timeoutMs;
    const double overheadMs = totalMs - silentMs - repliesMs;
    std::printf("stations=%d found=%d total_ms=%.1f bound_ms=%.1f silent_ms=%.1f replies_ms=%.1f "
                "overhead_ms=%.1f per_station_overhead_ms=%.3f boxes=%d\n",
                asked, found, totalMs, asked * timeoutMs * 1.05, silentMs, repliesMs, overheadMs,
                overheadMs / asked, boxes);
    return boxes == 0 ? 0 : 1;
}

// wx-bench-feed [--seconds N] [--every MS]
//
// The broker feed's cost: a mosquitto broker of its own on a free loopback
// port, and a reading every 50 ms (--every) for N seconds (default 30), once
// without a feed and once published to the broker. Prints one line of
// key=value figures:
//   feed_cpu_us     CPU (all threads) the feed adds per reading
//   feed_thread_us  the feed's own thread's share of it
//   acknowledged    messages the broker took in the run (readings and the
//                   retained newest, one a second)

#include "feed/Publisher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds on a CPU of each of the process's threads, by thread id.
std::map<std::string, long long> threadsCpuNs()
{
    std::map<std::string, long long> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream stat("/proc/self/task/" + tid.toStdString() + "/schedstat");
        long long ns = 0;
        if (stat >> ns) {
            out[tid.toStdString()] = ns;
        }
    }
    return out;
}

struct Run
{
    double mainUs = 0;  // per reading
    double otherUs = 0; // per reading
    std::uint64_t acknowledged = 0;
};

Run run(feed::Publisher* publisher, int seconds, int everyMs)
{
    const auto before = threadsCpuNs();
    const std::string mainTid = std::to_string(gettid());
    auto next = Clock::now();
    const int count = seconds * 1000 / everyMs;
    for (int i = 0; i < count; ++i) {
        next += std::chrono::milliseconds(everyMs);
        std::this_thread::sleep_until(next);
        readings::Reading r;
        r.wallMs = 1772359200000 + i * 50LL;
        r.station = 1;
        r.raw = static_cast<std::uint16_t>(i % 3600);
        if (publisher) {
            publisher->publish(r);
            if (i % 20 == 0) {
                publisher->deliver();
            }
        }
    }
    Run out;
    for (const auto& [tid, ns] : threadsCpuNs()) {
        const auto was = before.find(tid);
        const double us =
            static_cast<double>(ns - (was == before.end() ? 0 : was->second)) / 1000.0 / count;
        (tid == mainTid ? out.mainUs : out.otherUs) += us;
    }
    if (publisher) {
        publisher->flush(std::chrono::seconds(10));
        out.acknowledged = publisher->counts().acknowledged;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 30;
    int everyMs = 50;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--every") == 0) {
            everyMs = std::atoi(argv[++i]);
        }
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("mosquitto.conf")));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n%2")
                     .arg(port)
                     .arg(::geteuid() == 0 ? QStringLiteral("user root\n") : QString())
                     .toUtf8());
    config.close();
    QProcess broker;
    broker.setProcessChannelMode(QProcess::MergedChannels);
    broker.start(QStringLiteral("/usr/sbin/mosquitto"), {QStringLiteral("-c"), config.fileName()});
    if (!broker.waitForStarted(10000)) {
        std::fprintf(stderr, "wx-bench-feed: mosquitto did not start\n");
        return 1;
    }

    std::string error;
    feed::FeedOptions options;
    options.address =
        *feed::parseBrokerAddress("mqtt://127.0.0.1:" + std::to_string(port) + "/bench", error);
    auto publisher = feed::Publisher::start(options, error);
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (publisher && !publisher->counts().connected && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!publisher || !publisher->counts().connected) {
        std::fprintf(stderr, "wx-bench-feed: no connection to the broker %s\n", error.c_str());
        return 1;
    }
    const Run bare = run(nullptr, seconds, everyMs);
    const Run fed = run(publisher.get(), seconds, everyMs);
    publisher.reset();
    broker.terminate();
    broker.waitForFinished(10000);
    std::printf("feed_cpu_us=%.2f feed_thread_us=%.2f acknowledged=%llu\n",
                fed.mainUs + fed.otherUs - bare.mainUs - bare.otherUs, fed.otherUs,
                static_cast<unsigned long long>(fed.acknowledged));
    return 0;
}

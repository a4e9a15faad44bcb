#include "Broker.h"
#include "Subscriber.h"

#include "feed/Publisher.h"
#include "store/UtcTime.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <set>

namespace {

using feed::FeedReport;
using namespace std::chrono_literals;

// 2026-03-01T10:00:00.000Z.
constexpr std::int64_t kTen = 1772359200000;

Subscriber::Options subscription(int port, std::string filter, std::string id = {},
                                 std::string user = {}, std::string password = {})
{
    Subscriber::Options o;
    o.port = port;
    o.filter = std::move(filter);
    o.id = std::move(id);
    o.user = std::move(user);
    o.password = std::move(password);
    return o;
}

readings::Reading readingNumber(int i)
{
    readings::Reading r;
    r.wallMs = kTen + i * 50LL;
    r.monoMs = r.wallMs;
    r.station = static_cast<std::uint8_t>(1 + i % 2);
    r.raw = i % 25 == 24 ? 0xFFFF : static_cast<std::uint16_t>(i % 3600);
    return r;
}

// The reading's number, from the time its JSON carries.
int numberOf(const Subscriber::Message& m)
{
    const auto ms = store::parseUtcText(
        Subscriber::json(m).value(QLatin1String("time")).toString().toStdString());
    return ms ? static_cast<int>((*ms - kTen) / 50) : -1;
}

std::set<int> readingNumbers(const Subscriber& subscriber)
{
    std::set<int> numbers;
    for (const auto& m : subscriber.messages()) {
        if (m.topic.ends_with("/readings")) {
            numbers.insert(numberOf(m));
        }
    }
    return numbers;
}

class FeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Broker::available()) {
            GTEST_SKIP() << "no mosquitto broker at " WX_MOSQUITTO;
        }
    }

    feed::FeedOptions optionsFor(int port, const char* scheme = "mqtt")
    {
        std::string error;
        feed::FeedOptions o;
        o.address = *feed::parseBrokerAddress(
            std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/bench", error);
        o.firstPause = 200ms;
        o.longestPause = 1000ms;
        o.batchEvery = 20ms;
        return o;
    }

    std::unique_ptr<feed::Publisher> startPublisher(feed::FeedOptions o)
    {
        std::string error;
        auto publisher = feed::Publisher::start(std::move(o), error);
        EXPECT_TRUE(publisher) << error;
        if (publisher) {
            publisher->setReportHandler([this](const FeedReport& r) { reports.push_back(r); });
        }
        return publisher;
    }

    // Delivers until `count` reports of `kind` have come.
    bool waitForReport(feed::Publisher& publisher, FeedReport::Kind kind, int count = 1,
                       int timeoutMs = 15000)
    {
        return QTest::qWaitFor(
            [&] {
                publisher.deliver();
                return reportsOf(kind) >= count;
            },
            timeoutMs);
    }

    int reportsOf(FeedReport::Kind kind) const
    {
        return static_cast<int>(
            std::count_if(reports.begin(), reports.end(),
                          [kind](const FeedReport& r) { return r.kind == kind; }));
    }

    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }

    void writeFile(const char* name, const QByteArray& content)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir dir;
    std::vector<FeedReport> reports;
};

TEST_F(FeedTest, EveryReadingAndMeanArrivesAsJsonAndTheLatestIsRetained)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.log();
    Subscriber subscriber(subscription(broker.port(), "bench/#"));
    ASSERT_TRUE(subscriber.waitUntilSubscribed());

    auto publisher = startPublisher(optionsFor(broker.port()));
    ASSERT_TRUE(publisher);
    ASSERT_TRUE(waitForReport(*publisher, FeedReport::Kind::Connected));
    EXPECT_EQ(reports[0].text, "已连接 MQTT 服务器 127.0.0.1:" + std::to_string(broker.port()));
    constexpr int kReadings = 400;
    for (int i = 0; i < kReadings; ++i) {
        publisher->publish(readingNumber(i));
    }
    store::TenMinuteMean mean;
    mean.startMs = kTen;
    mean.station = 2;
    mean.count = 199;
    mean.mean = 123.45;
    mean.sigma = 4.5;
    mean.arc = readings::Arc{100.0, 140.0, 40.0};
    mean.outOfRange = 8;
    publisher->publish(mean);
    ASSERT_TRUE(publisher->flush(10s));
    const auto counts = publisher->counts();
    EXPECT_EQ(counts.published, kReadings + 1u);
    EXPECT_EQ(counts.dropped, 0u);
    EXPECT_EQ(counts.held, 0u);

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return readingNumbers(subscriber).size() == kReadings; }, 10000));
    for (const auto& m : subscriber.messages()) {
        const QJsonObject o = Subscriber::json(m);
        if (m.topic.ends_with("/readings")) {
            const readings::Reading want = readingNumber(numberOf(m));
            EXPECT_EQ(m.topic, "bench/" + std::to_string(want.station) + "/readings");
            EXPECT_EQ(o.value(QLatin1String("station")).toInt(), want.station);
            EXPECT_EQ(o.value(QLatin1String("raw")).toInt(), want.raw);
            EXPECT_EQ(o.contains(QLatin1String("direction")), want.inRange());
        } else if (m.topic == "bench/2/means_10min") {
            EXPECT_EQ(o.value(QLatin1String("start")).toString(),
                      QLatin1String("2026-03-01T10:00:00.000Z"));
            EXPECT_EQ(o.value(QLatin1String("count")).toInt(), 199);
            EXPECT_DOUBLE_EQ(o.value(QLatin1String("mean")).toDouble(), 123.5);
        } else {
            EXPECT_TRUE(m.topic.ends_with("/latest")) << m.topic;
        }
    }
    const auto messages = subscriber.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) { return m.topic.ends_with("/means_10min"); }),
              1);

    // One who comes later finds each station's newest reading kept.
    Subscriber later(subscription(broker.port(), "bench/+/latest"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.count() == 2; }, 10000));
    for (const auto& m : later.messages()) {
        EXPECT_TRUE(m.retained);
        const int station = m.topic == "bench/1/latest" ? 1 : 2;
        EXPECT_EQ(numberOf(m), kReadings - (station == 2 ? 1 : 2)) << m.topic;
    }
}

// A subscriber whose session the broker keeps, so that it misses nothing of
// what the broker takes while the subscriber itself is away.
Subscriber::Options keptSession(int port)
{
    return subscription(port, "bench/+/readings", "wx-test-keeper");
}

TEST_F(FeedTest, ABrokerRestartLosesNothing)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.log();
    auto subscriber = std::make_unique<Subscriber>(keptSession(broker.port()));
    ASSERT_TRUE(subscriber->waitUntilSubscribed());
    auto publisher = startPublisher(optionsFor(broker.port()));
    ASSERT_TRUE(publisher);
    ASSERT_TRUE(waitForReport(*publisher, FeedReport::Kind::Connected));

    int next = 0;
    for (; next < 300; ++next) {
        publisher->publish(readingNumber(next));
    }
    broker.stop();
    ASSERT_TRUE(waitForReport(*publisher, FeedReport::Kind::Lost));
    const auto lost = std::find_if(reports.begin(), reports.end(), [](const FeedReport& r) {
        return r.kind == FeedReport::Kind::Lost;
    });
    EXPECT_NE(lost->text.find("与 MQTT 服务器 127.0.0.1:" + std::to_string(broker.port()) +
                              " 的连接断开"),
              std::string::npos)
        << lost->text;
    // Readings go on while the broker is away for a few seconds, and the
    // feed tries again and again meanwhile.
    for (; next < 900; ++next) {
        publisher->publish(readingNumber(next));
        if (next % 100 == 0) {
            QTest::qWait(500);
            publisher->deliver();
        }
    }
    EXPECT_GE(publisher->counts().held, 600u);
    ASSERT_TRUE(broker.start()) << broker.log();
    for (; next < 1200; ++next) {
        publisher->publish(readingNumber(next));
    }
    ASSERT_TRUE(publisher->flush(30s));
    ASSERT_TRUE(waitForReport(*publisher, FeedReport::Kind::Connected, 2));
    EXPECT_EQ(publisher->counts().dropped, 0u);
    EXPECT_EQ(reportsOf(FeedReport::Kind::Lost), 1);
    EXPECT_EQ(reportsOf(FeedReport::Kind::Unreachable), 0);
    EXPECT_EQ(reportsOf(FeedReport::Kind::Connected), 2);

    const bool all =
        QTest::qWaitFor([&] { return readingNumbers(*subscriber).size() == 1200u; }, 30000);
    if (!all) {
        std::string missing;
        const std::set<int> got = readingNumbers(*subscriber);
        for (int i = 0; i < 1200; ++i) {
            if (!got.count(i)) {
                missing += " " + std::to_string(i);
            }
        }
        FAIL() << got.size() << " of 1200 arrived; missing:" << missing;
    }
    EXPECT_EQ(*readingNumbers(*subscriber).rbegin(), 1199);
}

TEST_F(FeedTest, AFullHoldDropsTheOldestAndCountsThem)
{
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.log();
    {
        // The broker keeps the subscriber's session across its restart.
        Subscriber once(keptSession(broker.port()));
        ASSERT_TRUE(once.waitUntilSubscribed());
    }
    broker.stop();

    auto o = optionsFor(broker.port());
    o.holdLimit = 50;
    auto publisher = startPublisher(o);
    ASSERT_TRUE(publisher);
    ASSERT_TRUE(waitForReport(*publisher, FeedReport::Kind::Unreachable));
    EXPECT_NE(reports.back().text.find("无法连接 MQTT 服务器 127.0.0.1:" +
                                       std::to_string(broker.port()) + "：连接被拒绝"),
              std::string::npos)
        << reports.back().text;
    for (int i = 0; i < 80; ++i) {
        publisher->publish(readingNumber(i));
    }
    publisher->deliver();
    EXPECT_EQ(publisher->counts().held, 50u);
    EXPECT_EQ(publisher->counts().dropped, 30u);
    EXPECT_EQ(reportsOf(FeedReport::Kind::Dropping), 1);
    EXPECT_EQ(reports.back().text, "MQTT 暂存已满（50 条），最早的消息被丢弃");

    ASSERT_TRUE(broker.start()) << broker.log();
    Subscriber subscriber(keptSession(broker.port()));
    ASSERT_TRUE(publisher->flush(30s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readingNumbers(subscriber).size() >= 50u; }, 30000));
    const std::set<int> numbers = readingNumbers(subscriber);
    EXPECT_EQ(*numbers.begin(), 30) << "the oldest are the ones dropped";
    EXPECT_EQ(*numbers.rbegin(), 79);
    EXPECT_EQ(numbers.size(), 50u);
    EXPECT_EQ(reportsOf(FeedReport::Kind::Unreachable), 1) << "said once however often it retried";
}

TEST_F(FeedTest, AWrongPasswordIsRefusedWithAReasonAndNeverShown)
{
    QProcess passwd;
    passwd.start(QStringLiteral("mosquitto_passwd"),
                 {QStringLiteral("-b"), QStringLiteral("-c"), file("passwords"),
                  QStringLiteral("bench"), QStringLiteral("right-horse-7")});
    ASSERT_TRUE(passwd.waitForFinished(30000) && passwd.exitCode() == 0)
        << passwd.readAllStandardError().toStdString();
    Broker broker(dir.path(), {QStringLiteral("password_file %1").arg(file("passwords")),
                               QStringLiteral("allow_anonymous false")});
    ASSERT_TRUE(broker.start()) << broker.log();

    writeFile("wrong", "battery-staple-9\n");
    auto o = optionsFor(broker.port());
    o.user = "bench";
    o.passwordFile = file("wrong").toStdString();
    auto wrong = startPublisher(o);
    ASSERT_TRUE(wrong);
    ASSERT_TRUE(waitForReport(*wrong, FeedReport::Kind::Refused));
    const FeedReport& refused = reports.back();
    EXPECT_NE(
        refused.text.find("MQTT 服务器 127.0.0.1:" + std::to_string(broker.port()) + " 拒绝连接："),
        std::string::npos)
        << refused.text;
    EXPECT_NE(refused.text.find("口令错误"), std::string::npos) << refused.text;
    wrong.reset();
    for (const FeedReport& r : reports) {
        EXPECT_EQ(r.text.find("battery-staple"), std::string::npos) << r.text;
    }
    EXPECT_EQ(broker.log().find("battery-staple"), std::string::npos);

    writeFile("right", "right-horse-7\r\n");
    reports.clear();
    Subscriber subscriber(subscription(broker.port(), "bench/#", "", "bench", "right-horse-7"));
    ASSERT_TRUE(subscriber.waitUntilSubscribed());
    o.passwordFile = file("right").toStdString();
    auto right = startPublisher(o);
    ASSERT_TRUE(right);
    ASSERT_TRUE(waitForReport(*right, FeedReport::Kind::Connected));
    right->publish(readingNumber(0));
    ASSERT_TRUE(right->flush(10s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readingNumbers(subscriber).size() == 1u; }, 10000));
}

TEST_F(FeedTest, APasswordFileThatCannotBeReadStopsItAtOnce)
{
    auto o = optionsFor(Broker::freePort());
    o.passwordFile = file("none").toStdString();
    std::string error;
    EXPECT_FALSE(feed::Publisher::start(o, error));
    EXPECT_EQ(error, "无法读取口令文件 " + o.passwordFile + "：文件或设备不存在");
}

bool makeCertificates(const QString& folder)
{
    const QStringList steps[] = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=wx test CA",
         "-keyout", folder + "/ca.key", "-out", folder + "/ca.crt"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
         folder + "/server.key", "-out", folder + "/server.csr"},
        {"x509", "-req", "-in", folder + "/server.csr", "-CA", folder + "/ca.crt", "-CAkey",
         folder + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", folder + "/san.cnf",
         "-out", folder + "/server.crt"},
    };
    QFile san(folder + "/san.cnf");
    if (!san.open(QIODevice::WriteOnly)) {
        return false;
    }
    san.write("subjectAltName=IP:127.0.0.1\n");
    san.close();
    for (const QStringList& step : steps) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), step);
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            return false;
        }
    }
    return true;
}

TEST_F(FeedTest, TlsWithTheBrokersAuthority)
{
    if (!makeCertificates(dir.path())) {
        GTEST_SKIP() << "openssl could not make a test certificate";
    }
    const int tlsPort = Broker::freePort();
    Broker broker(dir.path(), {QStringLiteral("listener %1 127.0.0.1").arg(tlsPort),
                               QStringLiteral("cafile %1").arg(file("ca.crt")),
                               QStringLiteral("certfile %1").arg(file("server.crt")),
                               QStringLiteral("keyfile %1").arg(file("server.key"))});
    ASSERT_TRUE(broker.start()) << broker.log();
    Subscriber subscriber(subscription(broker.port(), "bench/#"));
    ASSERT_TRUE(subscriber.waitUntilSubscribed());

    auto o = optionsFor(tlsPort, "mqtts");
    o.caFile = file("ca.crt").toStdString();
    auto publisher = startPublisher(o);
    ASSERT_TRUE(publisher);
    ASSERT_TRUE(waitForReport(*publisher, FeedReport::Kind::Connected));
    publisher->publish(readingNumber(3));
    ASSERT_TRUE(publisher->flush(10s));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return readingNumbers(subscriber) == std::set<int>{3}; }, 10000));
    publisher.reset();

    // The system's authorities do not vouch for the test's own.
    reports.clear();
    auto untrusted = startPublisher(optionsFor(tlsPort, "mqtts"));
    ASSERT_TRUE(untrusted);
    ASSERT_TRUE(waitForReport(*untrusted, FeedReport::Kind::Unreachable));
    EXPECT_NE(reports.back().text.find("TLS"), std::string::npos) << reports.back().text;
}

} // namespace

#include "feed/BrokerAddress.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase
{
    const char* text;
    bool tls;
    const char* host;
    int port;
    const char* topic;
    const char* user;
};

TEST(BrokerAddress, ReadsTheFormsMosquittoClientsTake)
{
    const AddressCase cases[] = {
        {"mqtt://broker.local/wind", false, "broker.local", 1883, "wind", ""},
        {"mqtt://10.0.0.5:1884/factory/bench3/", false, "10.0.0.5", 1884, "factory/bench3", ""},
        {"mqtts://broker.local/wind", true, "broker.local", 8883, "wind", ""},
        {"mqtts://bench@broker.local:9883/风向/台架1", true, "broker.local", 9883, "风向/台架1",
         "bench"},
        {"mqtt://[::1]:1883/wind", false, "::1", 1883, "wind", ""},
    };
    for (const AddressCase& c : cases) {
        std::string error;
        const auto address = feed::parseBrokerAddress(c.text, error);
        ASSERT_TRUE(address) << c.text << ": " << error;
        EXPECT_EQ(address->tls, c.tls) << c.text;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        EXPECT_EQ(address->topic, c.topic) << c.text;
        EXPECT_EQ(address->user, c.user) << c.text;
    }
    std::string error;
    EXPECT_EQ(feed::parseBrokerAddress("mqtt://[::1]:1883/wind", error)->where(), "[::1]:1883");
}

struct RefusalCase
{
    const char* text;
    const char* says;
};

TEST(BrokerAddress, RefusesWithTheReason)
{
    const RefusalCase cases[] = {
        {"tcp://broker/wind", "应以 mqtt:// 或 mqtts:// 开头"},
        {"mqtt://bench:secret@broker/wind", "不能写口令"},
        {"mqtt://broker", "缺少主题"},
        {"mqtt://broker/", "缺少主题"},
        {"mqtt:///wind", "缺少服务器的主机名"},
        {"mqtt://broker:0/wind", "端口应为 1 到 65535"},
        {"mqtt://broker:65536/wind", "端口应为 1 到 65535"},
        {"mqtt://broker:/wind", "端口应为 1 到 65535"},
        {"mqtt://broker:x/wind", "端口应为 1 到 65535"},
        {"mqtt://broker/wind/#", "不能有“+”、“#”"},
        {"mqtt://broker/a//b", "空的层级"},
        {"mqtt://[::1/wind", "缺少“]”"},
    };
    for (const RefusalCase& c : cases) {
        std::string error;
        EXPECT_FALSE(feed::parseBrokerAddress(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

} // namespace

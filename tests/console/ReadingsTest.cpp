#include "WindowFixture.h"

#include "console/WindDial.h"

#include <cstring>

namespace {

using namespace console;

using ReadingsTest = WindowOnLine;

// Only measurements from complete replies whose CRC checks are readings;
// out-of-range ones are readings, shown as such and left out of the
// statistics.
TEST_F(ReadingsTest, OnlyIntactMeasurementsBecomeReadings)
{
    struct Case
    {
        const char* reply;
        std::size_t readings;
    };
    const Case cases[] = {
        {"01 03 02 0E 0F FC 20 ", 1}, // 360.0 would be 0E 10: 0E0F is 359.9
        {"01 03 02 0E 0F FC 21 ", 1}, // bad CRC
        {"01 83 02 C0 F1 ", 1},       // an exception reply
        {"01 03 02 ", 1},             // short
        {"01 03 02 FF FF B9 F4 ", 2}, // 6553.5: out of range, still a reading
    };
    for (const Case& c : cases) {
        click("comDoOnce");
        ASSERT_EQ(received(*line, 8).size(), 24U);
        answer(c.reply);
        // Whole, or shown once it stopped short: it has been handled.
        const std::string shown = " " + std::string(c.reply).substr(0, std::strlen(c.reply) - 1);
        ASSERT_TRUE(waitForText("txtState", QString::fromStdString(shown)));
        EXPECT_EQ(window->readingsLog().size(), c.readings) << c.reply;
    }
    const auto& log = window->readingsLog();
    EXPECT_EQ(log.at(0).raw, 3599);
    EXPECT_EQ(log.at(1).raw, 0xFFFF);
    EXPECT_EQ(log.at(1).station, 1);
    EXPECT_FALSE(log.at(1).second);

    click("cmdWind");
    auto* dial = control<WindDial>("dialWind");
    EXPECT_TRUE(dial->outOfRange());
    EXPECT_FALSE(dial->needle());
    EXPECT_EQ(text("lblLatest"), "6553.5° 超出量程");
    EXPECT_EQ(text("lblSpanCount"), "1") << "the out-of-range one left out";
    EXPECT_EQ(text("lblOutOfRange"), "1");
    EXPECT_EQ(text("lblMean"), "359.9°");
}

TEST_F(ReadingsTest, TwoRegistersGiveTheSecondAndTheStation)
{
    type("txtStationID", "2");
    type("txtDataLength", "2");
    click("comDoOnce");
    EXPECT_EQ(received(*line, 8), "02 03 00 00 00 02 C4 38 ");
    answer("02 03 04 07 08 00 64 48 6E ");
    ASSERT_TRUE(waitForText("txtValue_1", "100"));
    ASSERT_EQ(window->readingsLog().size(), 1U);
    const readings::Reading r = window->readingsLog().at(0);
    EXPECT_EQ(r.station, 2);
    EXPECT_EQ(r.raw, 1800);
    EXPECT_EQ(r.second, 100);
}

} // namespace

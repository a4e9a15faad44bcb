/*
 * Builds the topic and the JSON payload of the messages Publisher hands to libmosquitto. The
 * functions keep no state, so a payload depends on its record alone.
 */
#include "feed/FeedMessages.h"

#include "store/RecordText.h"
#include "store/UtcTime.h"

namespace feed {

namespace {

std::string topicOf(const std::string& root, std::uint8_t station, const char* leaf)
{
    // to_string takes the station as a number, not as a character: root wind and station 3 give
    // wind/3/latest.
    return root + "/" + std::to_string(station) + "/" + leaf;
}

} // namespace

std::string readingsTopic(const std::string& root, std::uint8_t station)
{
    return topicOf(root, station, "readings");
}

std::string meansTopic(const std::string& root, std::uint8_t station)
{
    return topicOf(root, station, "means_10min");
}

std::string latestTopic(const std::string& root, std::uint8_t station)
{
    return topicOf(root, station, "latest");
}

std::string readingPayload(const readings::Reading& reading)
{
    char time[store::kUtcTextSize];
    store::writeUtcText(reading.wallMs, time);
    std::string out;
    // The view carries its length explicitly, so the buffer needs no terminating zero.
    store::appendReadingJson(out, std::string_view(time, store::kUtcTextSize), reading);
    return out;
}

std::string meanPayload(const store::TenMinuteMean& mean)
{
    char start[store::kUtcTextSize];
    store::writeUtcText(mean.startMs, start);
    std::string out;
    store::appendMeanJson(out, std::string_view(start, store::kUtcTextSize), mean);
    return out;
}

} // namespace feed

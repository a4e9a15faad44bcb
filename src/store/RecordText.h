#pragma once

#include "readings/ReadingsLog.h"
#include "store/TenMinuteMean.h"

#include <string>
#include <string_view>

namespace store {

// The rows of readings and of 10-minute means as the exports write them and
// the broker feed sends them. Times are the records' UTC text; degrees have
// one decimal and a point whatever the locale.
//
// CSV (RFC 4180, as readings/Csv.h): the readings' columns are those of the
// window's saved readings, the means' their own. JSON: one object, keys in
// English as the database's columns, values that are absent left out.

// The status of a reading as the database holds it (0, 1) and as JSON
// writes it ("ok", "out_of_range").
int statusOf(const readings::Reading& reading);
std::string_view statusCode(const readings::Reading& reading);

void appendReadingsCsvHeader(std::string& out);
void appendReadingCsv(std::string& out, std::string_view time, const readings::Reading& reading);
void appendReadingJson(std::string& out, std::string_view time, const readings::Reading& reading);

void appendMeansCsvHeader(std::string& out);
void appendMeanCsv(std::string& out, std::string_view start, const TenMinuteMean& mean);
void appendMeanJson(std::string& out, std::string_view start, const TenMinuteMean& mean);

} // namespace store

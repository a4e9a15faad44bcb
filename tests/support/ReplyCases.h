#pragma once

#include <ostream>
#include <string>
#include <vector>

// Replies to a read of register 0, each arriving in one piece, and what every
// path that takes replies (the window, the request core, the search, the
// command line) must make of them. The frames are written out by hand with
// their CRCs worked out apart from our own code, so a test that uses them does
// not take its expectations from the code it checks. A reply whose CRC is
// valid but whose byte count does not answer the request is refused like a
// damaged one: its registers are not the ones asked for.
struct ReplyCase
{
    enum class Verdict
    {
        Taken,     // the reply to the request: `value` is register 0
        Exception, // the station's exception reply: `value` is its code
        Refused,   // damaged or of the wrong size: no value may come of it
        NotOurs,   // a good frame from another station or for another function
    };

    const char* name;
    const char* request; // hex, as sent
    const char* reply;   // hex, as it comes over the line
    Verdict verdict;
    int value = 0;
    // Register 0 is 3600 or more (or 0xFFFF): not a direction the sensor
    // measures, so it is out of range wherever a direction is shown, printed
    // or counted.
    bool outOfRange = false;
};

inline void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

inline constexpr const char* kReadOne = "01 03 00 00 00 01 84 0A";
inline constexpr const char* kReadTwo = "01 03 00 00 00 02 C4 0B";

inline const std::vector<ReplyCase>& replyCases()
{
    using V = ReplyCase::Verdict;
    static const std::vector<ReplyCase> cases = {
        {"Good", kReadOne, "01 03 02 07 08 BB B2", V::Taken, 1800},
        {"GoodTwoRegisters", kReadTwo, "01 03 04 07 08 00 64 7B 6E", V::Taken, 1800},
        {"LastInRange", kReadOne, "01 03 02 0E 0F FC 20", V::Taken, 3599},
        {"FullCircle", kReadOne, "01 03 02 0E 10 BD E8", V::Taken, 3600, true},
        {"NoMeasurement", kReadOne, "01 03 02 FF FF B9 F4", V::Taken, 0xFFFF, true},
        {"Exception", kReadOne, "01 83 02 C0 F1", V::Exception, 2},
        // The byte count says 4 where one register (2) was asked, in the
        // length of a one-register reply, with a CRC that checks.
        {"ByteCountFourInSevenBytes", kReadOne, "01 03 04 00 0A D8 42", V::Refused},
        {"ByteCountFourWhole", kReadOne, "01 03 04 07 08 00 64 7B 6E", V::Refused},
        {"ByteCountZero", kReadOne, "01 03 00 20 F0", V::Refused},
        {"ByteCountOne", kReadOne, "01 03 01 07 B1 8A", V::Refused},
        {"OneRegisterToTwo", kReadTwo, "01 03 02 07 08 BB B2", V::Refused},
        {"BadCrc", kReadOne, "01 03 02 07 08 BB B3", V::Refused},
        {"CutShort", kReadOne, "01 03 02 07 08", V::Refused},
        {"AnotherStation", kReadOne, "02 03 02 07 08 FF B2", V::NotOurs},
        {"AnotherFunction", kReadOne, "01 04 02 07 08 BA C6", V::NotOurs},
    };
    return cases;
}

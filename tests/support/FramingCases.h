#pragma once

#include "support/HexBytes.h"
#include "support/ReplyCases.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Where the frames of received bytes end, one table for everyone who cuts
// them: the framing rule itself, the line monitor's framer and the request
// core. Each case is what the line hands over in answer to one request, as
// pieces with the moment each was read, and the frames those bytes make.
// Times are nanoseconds after the request was sent. The frames are written
// out by hand, their CRCs computed by a separate Python implementation of
// the Modbus CRC, and the moments below from the line's rate alone, never
// from the code under test.
struct FramingPiece
{
    std::string bytes; // hex
    std::int64_t readNs;
};

struct FramingFrame
{
    enum class End
    {
        Length, // its length is in: it ends when its last byte is read
        Gap,    // 3.5 character times of silence after its last byte
        Hold,   // the 20 ms adapter hold: it is short of a length it announces
        Cap,    // 256 bytes: no frame is longer
    };

    std::size_t length;
    End end;
    // What the request core makes of it, when it comes before the reply is
    // taken.
    ReplyCase::Verdict verdict;
    // Its CRC fails where its length ends it: the monitor cuts it there, the
    // request core waits for the line to fall silent after it, since the
    // length may have been read from noise and more may be on its way.
    bool badCrc = false;
};

struct FramingCase
{
    const char* name;
    int baud;
    const char* request; // hex
    std::vector<FramingPiece> pieces;
    std::vector<FramingFrame> frames;
};

inline void PrintTo(const FramingCase& c, std::ostream* out)
{
    *out << c.name;
}

// A character is ten bits; the frame gap is 3.5 of them, 1.75 ms above
// 19200 baud; a frame short of its announced length waits 20 ms.
inline std::int64_t framingCharacterNs(int baud)
{
    return 10'000'000'000LL / baud;
}

inline std::int64_t framingSilenceNs(int baud, FramingFrame::End end)
{
    const std::int64_t gap = baud > 19200 ? 1'750'000 : 35'000'000'000LL / baud;
    return end == FramingFrame::End::Hold ? std::max<std::int64_t>(gap, 20'000'000) : gap;
}

// When a frame whose last byte was read at `lastReadNs` is known to have
// ended: at that read for a frame ended by its length or the cap, else one
// character later (a character begun before a look is not yet read) and
// the silence after it.
inline std::int64_t framingEndNs(int baud, FramingFrame::End end, std::int64_t lastReadNs)
{
    if (end == FramingFrame::End::Length || end == FramingFrame::End::Cap) {
        return lastReadNs;
    }
    return lastReadNs + framingCharacterNs(baud) + framingSilenceNs(baud, end);
}

// The bytes in pieces, each read as a UART hands it over: one character
// time after the one before, the first at `firstNs`.
inline std::vector<FramingPiece> framingByteByByte(const std::string& bytes, std::int64_t firstNs,
                                                   int baud)
{
    std::vector<FramingPiece> pieces;
    std::int64_t at = firstNs;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 3) {
        pieces.push_back({bytes.substr(i, 2), at});
        at += framingCharacterNs(baud);
    }
    return pieces;
}

inline std::vector<FramingPiece> framingJoin(std::vector<FramingPiece> a,
                                             const std::vector<FramingPiece>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string framingRepeat(const std::string& byte, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += (i == 0 ? "" : " ") + byte;
    }
    return out;
}

inline const std::vector<FramingCase>& framingCases()
{
    using End = FramingFrame::End;
    using V = ReplyCase::Verdict;
    static const std::vector<FramingCase> cases = [] {
        const char* const readOne = kReadOne;
        const std::string reply = "01 03 02 07 08 BB B2";
        // Function 41 has no length of its own: only silence ends it.
        const std::string lengthless = "01 41 00 00 51 CC";
        const auto lengthlessTwice = [&](const char* name, int baud, std::int64_t silenceNs,
                                         std::vector<FramingFrame> frames) {
            const auto first = framingByteByByte(lengthless, 1'000'000, baud);
            const std::int64_t next = first.back().readNs + framingCharacterNs(baud) + silenceNs;
            return FramingCase{name, baud, readOne,
                               framingJoin(first, framingByteByByte(lengthless, next, baud)),
                               std::move(frames)};
        };
        std::vector<FramingCase> all = {
            {"WholeInOneRead", 9600, readOne, {{reply, 2'000'000}}, {{7, End::Length, V::Taken}}},
            {"ByteByByte",
             4800,
             readOne,
             framingByteByByte(reply, 2'000'000, 4800),
             {{7, End::Length, V::Taken}}},
            {"SplitAcrossReads",
             9600,
             readOne,
             {{"01 03", 1'000'000}, {"02 07", 2'000'000}, {"08 BB B2", 4'000'000}},
             {{7, End::Length, V::Taken}}},
            {"BackToBackByteByByte",
             4800,
             readOne,
             framingByteByByte(reply + " " + reply, 1'000'000, 4800),
             {{7, End::Length, V::Taken}, {7, End::Length, V::NotOurs}}},
            // A USB adapter's latency timer holds the rest for 10 ms: the
            // length is known, so the pause does not end the frame.
            {"HeldBackByAnAdapter",
             19200,
             readOne,
             {{"01 03 02", 1'000'000}, {"07 08 BB B2", 11'000'000}},
             {{7, End::Length, V::Taken}}},
            // Held back before the byte count, or before the function code:
            // the length is still to come, so the pause does not end it either.
            {"HeldBackBeforeItsByteCount",
             9600,
             readOne,
             {{"01 03", 1'000'000}, {"02 07 08 BB B2", 12'000'000}},
             {{7, End::Length, V::Taken}}},
            {"HeldBackBeforeItsFunction",
             9600,
             readOne,
             {{"01", 1'000'000}, {"03 02 07 08 BB B2", 15'000'000}},
             {{7, End::Length, V::Taken}}},
            {"CutShort", 9600, readOne, {{"01 03 02 07", 1'000'000}}, {{4, End::Hold, V::Refused}}},
            {"CutShortBeforeItsByteCount",
             19200,
             readOne,
             {{"01 03", 1'000'000}},
             {{2, End::Hold, V::Refused}}},
            {"Exception",
             9600,
             readOne,
             {{"01 83 02 C0 F1", 3'000'000}},
             {{5, End::Length, V::Exception}}},
            {"BadCrc",
             9600,
             readOne,
             {{"01 03 02 07 08 BB B3", 2'000'000}},
             {{7, End::Length, V::Refused, true}}},
            // One register asked, four bytes announced: seven came, so the
            // frame is short of its length; nine came, so it is whole, but
            // neither answers the request.
            {"ByteCountFourInSevenBytes",
             9600,
             readOne,
             {{"01 03 04 00 0A D8 42", 2'000'000}},
             {{7, End::Hold, V::Refused}}},
            {"ByteCountFourWhole",
             9600,
             readOne,
             {{"01 03 04 07 08 00 64 7B 6E", 2'000'000}},
             {{9, End::Length, V::Refused}}},
            {"AnotherStationFirst",
             9600,
             readOne,
             {{"02 03 02 07 08 FF B2 " + reply, 2'000'000}},
             {{7, End::Length, V::NotOurs}, {7, End::Length, V::Taken}}},
            {"TwoFramesInOneRead",
             115200,
             readOne,
             {{reply + " 01 85 01 83 50", 1'000'000}},
             {{7, End::Length, V::Taken}, {5, End::Length, V::NotOurs}}},
            {"ByteAfterTheReply",
             9600,
             readOne,
             {{reply + " 00", 2'000'000}},
             {{7, End::Length, V::Taken}, {1, End::Hold, V::NotOurs}}},
            {"LengthlessBySilence",
             19200,
             readOne,
             framingByteByByte(lengthless, 1'000'000, 19200),
             {{6, End::Gap, V::NotOurs}}},
            {"NoFrameBeyond256",
             9600,
             readOne,
             {{framingRepeat("00", 300), 1'000'000}},
             {{256, End::Cap, V::Refused}, {44, End::Gap, V::Refused}}},
            // A byte count of 255 announces 260 bytes: cut at 256 all the same.
            {"AnnouncingMoreThan256",
             9600,
             readOne,
             {{"01 03 FF " + framingRepeat("55", 253), 1'000'000}},
             {{256, End::Cap, V::Refused}}},
            {"TwentyFourRegistersByteByByte",
             4800,
             "01 04 00 00 00 18 F0 00",
             framingByteByByte("01 04 30 07 08 07 09 07 0A 07 0B 07 0C 07 0D 07 0E 07 0F 07 10 "
                               "07 11 07 12 07 13 07 14 07 15 07 16 07 17 07 18 07 19 07 1A 07 "
                               "1B 07 1C 07 1D 07 1E 07 1F EE DE",
                               3'000'000, 4800),
             {{53, End::Length, V::Taken}}},
            {"EchoAndAddressReplyInOneRead",
             9600,
             "01 06 0A 05 03 E8 9A AD",
             {{"01 06 0A 05 03 E8 9A AD FA 25 01 07 61 65", 1'000'000}},
             {{8, End::Length, V::Taken}, {6, End::Length, V::NotOurs}}},
            {"AddressReply",
             9600,
             "FA 25 02 00 00 01 99 FE",
             {{"FA 25 01 07 61 65", 2'000'000}},
             {{6, End::Length, V::Taken}}},
            {"EchoOfAWrite",
             9600,
             "01 06 0A 05 03 E8 9A AD",
             {{"01 06 0A 05", 2'000'000}, {"03 E8 9A AD", 3'000'000}},
             {{8, End::Length, V::Taken}}},
        };
        // A silence a microsecond over the gap parts two frames; one a
        // microsecond under it does not.
        for (const int baud : {4800, 9600, 19200, 115200}) {
            const std::int64_t gap = framingSilenceNs(baud, End::Gap);
            all.push_back(lengthlessTwice("LengthlessApart", baud, gap + 1000,
                                          {{6, End::Gap, V::NotOurs}, {6, End::Gap, V::NotOurs}}));
            all.push_back(lengthlessTwice("LengthlessTogether", baud, gap - 1000,
                                          {{12, End::Gap, V::Refused}}));
        }
        return all;
    }();
    return cases;
}

inline std::string framingCaseName(const FramingCase& c)
{
    const std::string name = c.name;
    return name.rfind("Lengthless", 0) == 0 && name != "LengthlessBySilence"
               ? name + "At" + std::to_string(c.baud)
               : name;
}

// Each frame's bytes and the moment its last byte was read.
struct FramingCut
{
    std::vector<std::uint8_t> bytes;
    std::int64_t lastReadNs = 0;
};

inline std::vector<FramingCut> framingCuts(const FramingCase& c)
{
    std::vector<std::pair<std::uint8_t, std::int64_t>> stream;
    for (const FramingPiece& piece : c.pieces) {
        for (const std::uint8_t byte : hex(piece.bytes)) {
            stream.emplace_back(byte, piece.readNs);
        }
    }
    std::vector<FramingCut> cuts;
    std::size_t at = 0;
    for (const FramingFrame& frame : c.frames) {
        FramingCut cut;
        for (std::size_t i = 0; i < frame.length && at < stream.size(); ++i, ++at) {
            cut.bytes.push_back(stream[at].first);
            cut.lastReadNs = stream[at].second;
        }
        cuts.push_back(std::move(cut));
    }
    return cuts;
}

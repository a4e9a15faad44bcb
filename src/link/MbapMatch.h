#pragma once

#include "link/MbapFrame.h"

#include <string>

namespace mbap {

// Why a Modbus TCP frame is not the answer to the request in flight, in the
// order they are checked.
enum class Mismatch
{
    None,
    Protocol,    // not Modbus (protocol id other than 0)
    Transaction, // an answer to another request: late, repeated, or another client's
    Unit,        // from another station
    Function,    // neither the request's function nor its exception (function | 0x80)
};

struct ReplyMatch
{
    Mismatch mismatch = Mismatch::None;
    // What did not match, in the window's language; empty when the reply answers.
    std::string why;

    bool answers() const { return mismatch == Mismatch::None; }
};

// Whether `reply` answers `request`: the same transaction id, protocol id 0,
// the same unit id, and the request's function code, or the same with the
// exception bit set. Whatever does not is to be discarded (and shown), never
// handed on as the answer.
ReplyMatch matchReply(const Adu& request, const Adu& reply);

} // namespace mbap

#pragma once

// A request's bytes read as a socket hands them over, for the harnesses of the servers' HTTP side.

#include <QByteArray>

#include "tool_support/http_wire.h"

namespace pm::test {

// Feeds `input` to `reader` in reads of `readSize` bytes until the request is whole or bad.
// `atHead` runs once the head is in, before any of the body: it screens the request and sets the
// body's limit, and false from it stops the reading (the request was answered without a body).
// Whether the reading ran to its end.
template <typename AtHead>
bool readInReads(tools::RequestReader& reader, const QByteArray& input, qsizetype readSize,
                 AtHead atHead) {
    using State = tools::RequestReader::State;
    for (qsizetype at = 0; at < input.size(); at += readSize) {
        if (reader.feed(input.mid(at, readSize)) == State::head && !atHead()) {
            return false;
        }
        if (reader.state() == State::complete || reader.state() == State::bad) {
            break;
        }
    }
    return true;
}

}  // namespace pm::test

#pragma once

// The fuzz contract of a record reader: a malformed body ends in PbFormatError; a record read
// writes a canonical form that reads back to the same bytes; its text and JSON forms never fail.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdlib>

#include "api/runtime/pb_error.h"
#include "support/fuzz_check.h"

namespace pm::api::fuzz {

template <class Record>
void roundTrip(QByteArrayView bytes) {
    Record record;
    try {
        record = Record::fromBuffer(bytes);
    } catch (const PbFormatError&) {
        return;
    }
    const QByteArray once = record.writeToBuffer();
    const QByteArray twice = Record::fromBuffer(once).writeToBuffer();
    if (once != twice) {
        pm::test::fuzzCheckFailed("a record's wire form reads back to itself");
    }
    (void)record.toString();
    (void)record.toJson();
}

}  // namespace pm::api::fuzz

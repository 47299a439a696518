#include "api/runtime/pb_reader.h"

#include <bit>

namespace pm::api {

static_assert(std::endian::native == std::endian::little,
              "the fixed-width readers and writers assume a little-endian host");

namespace {
// Deeper groups than this are not a record of ours; refusing them keeps the stack bounded.
constexpr int kMaxGroupDepth = 64;
}  // namespace

QString pbDecodeUtf8(QByteArrayView bytes) {
    // QString::fromUtf8 replaces malformed sequences as the wire rules ask but drops exactly one
    // initial byte-order mark: put that back.
    QString text = QString::fromUtf8(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.prepend(QChar(0xFEFF));
    }
    return text;
}

uint64_t PbReader::readVarintSlow() {
    uint64_t result = 0;
    for (int i = 0; i < 10; ++i) {
        if (p_ == end_) {
            throw PbFormatError::malformedVarint();
        }
        const auto byte = static_cast<uint8_t>(*p_++);
        result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);  // bits past 64 are dropped
        if (byte < 0x80) {
            return result;
        }
    }
    throw PbFormatError::malformedVarint();
}

bool PbReader::skipField(uint32_t tag) {
    switch (static_cast<WireType>(pbWireOf(tag))) {
        case WireType::varint:
            readVarint64();
            return true;
        case WireType::fixed64:
            need(8);
            p_ += 8;
            return true;
        case WireType::lengthDelimited:
            readLengthDelimited();
            return true;
        case WireType::startGroup:
            skipGroup(pbFieldOf(tag));
            return true;
        case WireType::endGroup:
            return false;
        case WireType::fixed32:
            need(4);
            p_ += 4;
            return true;
    }
    throw PbFormatError::invalidWireType();
}

void PbReader::skipGroup(uint32_t field) {
    if (++groupDepth_ > kMaxGroupDepth) {
        throw PbFormatError::tooDeep();
    }
    uint32_t tag = 0;
    while ((tag = readTag()) != 0) {
        if (!skipField(tag)) {
            break;
        }
    }
    if (tag != pbTag(field, WireType::endGroup)) {
        throw PbFormatError::endGroupMismatch();
    }
    --groupDepth_;
}

}  // namespace pm::api

namespace pm::api {

qsizetype pbCountTag(QByteArrayView bytes, uint32_t tag) noexcept {
    qsizetype count = 0;
    try {
        PbReader reader(bytes);
        while (const uint32_t next = reader.readTag()) {
            count += next == tag ? 1 : 0;
            reader.skipField(next);
        }
    } catch (const PbFormatError&) {
    }
    return count;
}

}  // namespace pm::api

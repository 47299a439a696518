#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstring>
#include <span>

#include "api/runtime/pb_error.h"

namespace pm::api {

enum class WireType : uint32_t {
    varint = 0,
    fixed64 = 1,
    lengthDelimited = 2,
    startGroup = 3,
    endGroup = 4,
    fixed32 = 5,
};

constexpr uint32_t pbTag(uint32_t field, WireType type) {
    return (field << 3) | static_cast<uint32_t>(type);
}
constexpr uint32_t pbFieldOf(uint32_t tag) {
    return tag >> 3;
}
constexpr uint32_t pbWireOf(uint32_t tag) {
    return tag & 7u;
}

// UTF-8 to text with malformed sequences replaced and every character kept (a leading
// byte-order mark included, which QString::fromUtf8 would drop).
QString pbDecodeUtf8(QByteArrayView bytes);

namespace pb_detail {
// The out-of-line halves of the reader. They take the position by value and never see the
// reader, so that the inlined fast paths can keep the position in a register.
struct VarintRead {
    uint64_t value;
    const char* next;
};
VarintRead readVarintSlow(const char* p, const char* end);
[[noreturn]] void throwTruncated();
[[noreturn]] void throwInvalidTag();
}  // namespace pb_detail

// The coded-stream reader over one borrowed slice of bytes. A nested record is read by a reader
// over its own slice, so nothing is copied until a field's value is taken. The readers of
// single values are inlined into the generated records' read loops.
class PbReader {
  public:
    PbReader(const char* data, qsizetype size) : p_(data), end_(data + size) {}
    explicit PbReader(QByteArrayView bytes) : PbReader(bytes.data(), bytes.size()) {}

    bool atEnd() const { return p_ == end_; }

    // The next tag, or 0 when the input is used up. A tag of field number 0 is an error.
    [[gnu::always_inline]] uint32_t readTag() {
        if (p_ == end_) {
            return 0;
        }
        const auto tag = static_cast<uint32_t>(readVarint64());
        if (pbFieldOf(tag) == 0) [[unlikely]] {
            pb_detail::throwInvalidTag();
        }
        return tag;
    }

    // One- and two-byte values (tags, sizes, small prices) are most of what a frame holds.
    [[gnu::always_inline]] uint64_t readVarint64() {
        if (end_ - p_ >= 2) [[likely]] {
            const auto b0 = static_cast<uint8_t>(p_[0]);
            if (b0 < 0x80) {
                ++p_;
                return b0;
            }
            const auto b1 = static_cast<uint8_t>(p_[1]);
            if (b1 < 0x80) {
                p_ += 2;
                return (b0 & 0x7fu) | (static_cast<uint64_t>(b1) << 7);
            }
        } else if (p_ != end_ && static_cast<uint8_t>(*p_) < 0x80) {
            return static_cast<uint8_t>(*p_++);
        }
        const pb_detail::VarintRead read = pb_detail::readVarintSlow(p_, end_);
        p_ = read.next;
        return read.value;
    }

    [[gnu::always_inline]] int64_t readInt64() { return static_cast<int64_t>(readVarint64()); }
    // Enums travel as 32-bit values: the low 32 bits of the varint, signed.
    [[gnu::always_inline]] int32_t readInt32() {
        return static_cast<int32_t>(static_cast<uint32_t>(readVarint64()));
    }
    [[gnu::always_inline]] bool readBool() { return readVarint64() != 0; }

    [[gnu::always_inline]] uint64_t readFixed64() {
        need(8);
        uint64_t value;
        std::memcpy(&value, p_, 8);
        p_ += 8;
        return value;  // little-endian hosts only; checked in pb_reader.cpp
    }
    uint32_t readFixed32() {
        need(4);
        uint32_t value;
        std::memcpy(&value, p_, 4);
        p_ += 4;
        return value;
    }
    [[gnu::always_inline]] double readDouble() {
        const uint64_t bits = readFixed64();
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }

    // The bytes of one length-delimited value, borrowed from the input. The length is the full
    // 64-bit varint: a length past what remains is a truncation, never wrapped to its low bits.
    [[gnu::always_inline]] QByteArrayView readLengthDelimited() {
        const uint64_t length = readVarint64();
        if (length > static_cast<uint64_t>(end_ - p_)) [[unlikely]] {
            pb_detail::throwTruncated();
        }
        const QByteArrayView view(p_, static_cast<qsizetype>(length));
        p_ += length;
        return view;
    }

    // UTF-8 with malformed sequences replaced by U+FFFD; never fails on the text itself. A
    // leading U+FEFF is a character of the field like any other and is kept.
    QString readString() { return pbDecodeUtf8(readLengthDelimited()); }
    QByteArray readBytes() { return readLengthDelimited().toByteArray(); }

    // Skips the value of a field that the record does not read. Gives false for an end-group tag,
    // which ends the group being skipped (and is ignored on its own).
    bool skipField(uint32_t tag);

  private:
    [[gnu::always_inline]] void need(qsizetype count) const {
        if (end_ - p_ < count) [[unlikely]] {
            pb_detail::throwTruncated();
        }
    }
    void skipGroup(uint32_t field);

    const char* p_;
    const char* end_;
    int groupDepth_ = 0;
};

// Reads one record: calls `handler(reader, tag)` for every tag until the input is used up. The
// handler reads the field's value or calls `reader.skipField(tag)`.
template <class Handler>
void pbMessage(QByteArrayView bytes, Handler&& handler) {
    PbReader reader(bytes);
    while (const uint32_t tag = reader.readTag()) {
        handler(reader, tag);
    }
}

// Calls `readElement(reader)` until the bytes of one packed run are used up.
template <class ElementReader>
void pbPacked(QByteArrayView bytes, ElementReader&& readElement) {
    PbReader reader(bytes);
    while (!reader.atEnd()) {
        readElement(reader);
    }
}

}  // namespace pm::api

namespace pm::api {

// How often `tag` occurs at the top level of one record: a quick pass over the tags (values
// are skipped, not read) so that a repeated field can reserve its list once. Malformed input
// gives the count so far; the real read reports the error.
qsizetype pbCountTag(QByteArrayView bytes, uint32_t tag) noexcept;
// The same for several tags in one pass: `counts[i]` becomes the count of `tags[i]`.
void pbCountTags(QByteArrayView bytes, std::span<const uint32_t> tags,
                 std::span<qsizetype> counts) noexcept;

}  // namespace pm::api

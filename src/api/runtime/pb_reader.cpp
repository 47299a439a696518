#include "api/runtime/pb_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

namespace pm::api {

static_assert(std::endian::native == std::endian::little,
              "the fixed-width readers and writers assume a little-endian host");

namespace {
// Deeper groups than this are not a record of ours; refusing them keeps the stack bounded.
constexpr int kMaxGroupDepth = 64;

// Short ASCII texts (symbols, sides, kinds, roles) repeat in every frame: each thread keeps the
// last text seen in each slot of a small table and hands out shared copies of it, so a repeated
// text costs a lookup instead of an allocation. Sharing is invisible to the reader of a record:
// a QString detaches before it changes.
constexpr qsizetype kMaxInterned = 24;
constexpr int kInternBits = 10;

struct InternSlot {
    QString text;
    qsizetype length = -1;
    char bytes[kMaxInterned];
};

std::uint64_t load(const char* p, qsizetype count) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, static_cast<std::size_t>(count));
    return word;
}

std::size_t slotOf(const char* p, qsizetype n) {
    std::uint64_t h = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull;
    for (qsizetype i = 0; i < n; i += 8) {
        h = (h ^ load(p + i, std::min<qsizetype>(8, n - i))) * 0xFF51AFD7ED558CCDull;
    }
    return static_cast<std::size_t>(h >> (64 - kInternBits));
}

bool isAscii(const char* p, qsizetype n) {
    qsizetype i = 0;
    std::uint64_t bits = 0;
    for (; i + 8 <= n; i += 8) {
        bits |= load(p + i, 8);
    }
    if (i < n) {
        bits |= load(p + i, n - i);
    }
    return (bits & 0x8080808080808080ull) == 0;
}

QString internedAscii(const char* p, qsizetype n) {
    thread_local std::array<InternSlot, 1u << kInternBits> table;
    InternSlot& slot = table[slotOf(p, n)];
    if (slot.length != n || std::memcmp(slot.bytes, p, static_cast<std::size_t>(n)) != 0) {
        slot.text = QString::fromLatin1(p, n);
        slot.length = n;
        std::memcpy(slot.bytes, p, static_cast<std::size_t>(n));
    }
    return slot.text;
}

}  // namespace

QString pbDecodeUtf8(QByteArrayView bytes) {
    const char* const p = bytes.data();
    const qsizetype n = bytes.size();
    if (n == 0) {
        return {};
    }
    if (isAscii(p, n)) {
        // ASCII is its own UTF-16 widened: one allocation, no decoder.
        return n <= kMaxInterned ? internedAscii(p, n) : QString::fromLatin1(p, n);
    }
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
    if (end_ - p_ >= 10) {
        // Room for the longest varint: no end checks inside.
        const auto* p = reinterpret_cast<const uint8_t*>(p_);
        for (int i = 0; i < 10; ++i) {
            const uint8_t byte = p[i];
            result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);  // bits past 64 are dropped
            if (byte < 0x80) {
                p_ += i + 1;
                return result;
            }
        }
        throw PbFormatError::malformedVarint();
    }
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

void pbCountTags(QByteArrayView bytes, std::span<const uint32_t> tags,
                 std::span<qsizetype> counts) noexcept {
    std::fill(counts.begin(), counts.end(), 0);
    try {
        PbReader reader(bytes);
        while (const uint32_t next = reader.readTag()) {
            for (std::size_t i = 0; i < tags.size(); ++i) {
                counts[i] += next == tags[i] ? 1 : 0;
            }
            reader.skipField(next);
        }
    } catch (const PbFormatError&) {
    }
}

}  // namespace pm::api

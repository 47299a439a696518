#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "api/runtime/pb_reader.h"

namespace pm::api {

// The lengths of the nested records, map entries and wrappers of one record, in the order its
// writer meets them: a sizing pass (`byteSize` of a generated record) measures every nested
// record once, so the writer can reserve the whole output and write each length up front.
class PbSizer {
  public:
    // The size of a length-delimited field `field` whose contents `measure(sizer)` sizes; the
    // contents' length is kept for the writer.
    template <class Measure>
    qsizetype nested(uint32_t field, Measure&& measure) {
        const std::size_t slot = lengths_.size();
        lengths_.push_back(0);
        const qsizetype length = measure(*this);
        lengths_[slot] = length;
        return lengthDelimitedSize(field, length);
    }
    template <class Record>
    qsizetype message(uint32_t field, const Record& record) {
        return nested(field, [&](PbSizer& sizer) { return record.byteSize(sizer); });
    }

    static qsizetype varintSize(uint64_t value) {
        return 1 + (63 - std::countl_zero(value | 1)) / 7;
    }
    static qsizetype tagSize(uint32_t field) { return varintSize(uint64_t{field} << 3); }
    static qsizetype lengthDelimitedSize(uint32_t field, qsizetype length) {
        return tagSize(field) + varintSize(static_cast<uint64_t>(length)) + length;
    }
    static qsizetype stringSize(uint32_t field, QStringView text);

    std::vector<qsizetype> takeLengths() && { return std::move(lengths_); }

  private:
    std::vector<qsizetype> lengths_;
};

// Scalar fields written at a cursor into room already reserved (`PbWriter::fields`): a run of
// them costs one check of the room, and the cursor, a local, stays in a register where the
// writer's own members would be read again after every byte stored.
namespace pbput {
[[gnu::always_inline]] inline char* varint(char* out, uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}
[[gnu::always_inline]] inline char* tag(char* out, uint32_t field, WireType type) {
    return varint(out, pbTag(field, type));
}
[[gnu::always_inline]] inline char* int64(char* out, uint32_t field, int64_t value) {
    return varint(tag(out, field, WireType::varint), static_cast<uint64_t>(value));
}
[[gnu::always_inline]] inline char* float64(char* out, uint32_t field, double value) {
    out = tag(out, field, WireType::fixed64);
    std::memcpy(out, &value, 8);
    return out + 8;
}
[[gnu::always_inline]] inline char* boolean(char* out, uint32_t field, bool value) {
    out = tag(out, field, WireType::varint);
    *out = value ? 1 : 0;
    return out + 1;
}
[[gnu::always_inline]] inline char* enumValue(char* out, uint32_t field, int32_t number) {
    return int64(out, field, number);
}
}  // namespace pbput

// The field writer. Everything goes into one buffer. A writer made from a sizing pass has the
// whole output reserved and writes each nested length before its contents. A plain writer
// writes a nested record after a one-byte length slot that is widened afterwards if the record
// grew past 127 bytes.
class PbWriter {
  public:
    PbWriter() = default;
    // A writer for `total` bytes whose nested lengths are `lengths`, from a sizing pass.
    PbWriter(qsizetype total, std::vector<qsizetype> lengths);

    [[gnu::always_inline]] void int64(uint32_t field, int64_t value) {
        tag(field, WireType::varint);
        varint(static_cast<uint64_t>(value));
    }
    [[gnu::always_inline]] void float64(uint32_t field, double value) {
        tag(field, WireType::fixed64);
        fixed64(value);
    }
    [[gnu::always_inline]] void boolean(uint32_t field, bool value) {
        tag(field, WireType::varint);
        byte(value ? 1 : 0);
    }
    [[gnu::always_inline]] void enumValue(uint32_t field, int32_t number) {
        tag(field, WireType::varint);
        varint(static_cast<uint64_t>(static_cast<int64_t>(number)));
    }
    // Inlined at every text field: most texts (symbols, ids, sides) are short and ASCII, one
    // unit a byte and the length one byte, so their units are narrowed and checked in one
    // pass. A text that turns out otherwise is written again by the general path.
    [[gnu::always_inline]] void string(uint32_t field, QStringView text) {
        tag(field, WireType::lengthDelimited);
        const qsizetype units = text.size();
        if (units < 0x80) [[likely]] {
            reserve(1 + units);
            char* const out = data_ + size_ + 1;
            const char16_t* const in = text.utf16();
            char16_t bits = 0;
            for (qsizetype i = 0; i < units; ++i) {
                bits |= in[i];
                out[i] = static_cast<char>(in[i]);
            }
            if (bits < 0x80) [[likely]] {
                data_[size_] = static_cast<char>(units);
                size_ += 1 + units;
                return;
            }
        }
        textBody(text);
    }
    void bytes(uint32_t field, QByteArrayView data) {
        tag(field, WireType::lengthDelimited);
        varint(static_cast<uint64_t>(data.size()));
        raw(data.data(), data.size());
    }

    // A record as a length-delimited field: `record.writeTo(*this)` between the two marks. A
    // record of scalars alone, at most 127 bytes (`kFieldsLimit`), goes in one stretch: its
    // length fits the one byte before it.
    template <class Record>
    void message(uint32_t field, const Record& record) {
        if constexpr (requires { Record::kFieldsLimit; }) {
            static_assert(Record::kFieldsLimit < 0x80);
            if (nextLength_ >= lengths_.size()) {
                reserve(PbSizer::tagSize(field) + 1 + Record::kFieldsLimit);
                char* const body = pbput::tag(data_ + size_, field, WireType::lengthDelimited) + 1;
                char* const end = record.writeFieldsAt(body);
                body[-1] = static_cast<char>(end - body);
                size_ = end - data_;
                return;
            }
        }
        nested(field, [&](PbWriter& writer) { record.writeTo(writer); });
    }
    // A run of scalar fields of at most `limit` bytes, which `write(cursor)` puts at the cursor
    // and returns the cursor after them.
    template <class Write>
    [[gnu::always_inline]] void fields(qsizetype limit, Write&& write) {
        reserve(limit);
        size_ = write(data_ + size_) - data_;
    }
    // A length-delimited field whose contents `write(writer)` produces (a map entry, a wrapper).
    template <class Write>
    void nested(uint32_t field, Write&& write) {
        if (nextLength_ < lengths_.size()) {
            const qsizetype length = lengths_[nextLength_++];
            tag(field, WireType::lengthDelimited);
            varint(static_cast<uint64_t>(length));
            const qsizetype start = size_;
            write(*this);
            checkLength(start, length);
            return;
        }
        const qsizetype mark = beginLengthDelimited(field);
        write(*this);
        endLengthDelimited(mark);
    }

    // Field `field` as one packed run; nothing for an empty list.
    void packedFloat64(uint32_t field, std::span<const double> values);
    void packedInt64(uint32_t field, std::span<const int64_t> values);

    [[gnu::always_inline]] qsizetype beginLengthDelimited(uint32_t field) {
        tag(field, WireType::lengthDelimited);
        byte(0);
        return size_;
    }
    [[gnu::always_inline]] void endLengthDelimited(qsizetype mark) {
        const qsizetype length = size_ - mark;
        if (length < 0x80) [[likely]] {
            data_[mark - 1] = static_cast<char>(length);
            return;
        }
        widenLength(mark);
    }

    QByteArray toBytes() const& { return QByteArray(data_, size_); }
    QByteArray toBytes() && {
        buffer_.truncate(size_);
        data_ = nullptr;
        capacity_ = 0;
        return std::move(buffer_);
    }
    qsizetype size() const { return size_; }

    [[gnu::always_inline]] void tag(uint32_t field, WireType type) { varint(pbTag(field, type)); }
    // Inlined at every field; a tag is a constant there, so its bytes fold away.
    [[gnu::always_inline]] void varint(uint64_t value) {
        reserve(10);
        char* out = data_ + size_;
        if (value < 0x80) {
            *out = static_cast<char>(value);
            ++size_;
            return;
        }
        while (value >= 0x80) {
            *out++ = static_cast<char>((value & 0x7f) | 0x80);
            value >>= 7;
        }
        *out++ = static_cast<char>(value);
        size_ = out - data_;
    }
    [[gnu::always_inline]] void fixed64(double value) {
        reserve(8);
        std::memcpy(data_ + size_, &value, 8);
        size_ += 8;
    }
    [[gnu::always_inline]] void byte(char value) {
        reserve(1);
        data_[size_++] = value;
    }
    void raw(const char* data, qsizetype count) {
        if (count == 0) {
            return;
        }
        reserve(count);
        std::memcpy(data_ + size_, data, count);
        size_ += count;
    }

  private:
    // A sizing pass that disagrees with the writer is a fault of the generated code: never let
    // it pass as a record with a wrong length.
    void checkLength(qsizetype start, qsizetype length) const {
        if (size_ - start != length) {
            throw std::logic_error("PbWriter: a nested record's size changed while writing");
        }
    }
    [[gnu::always_inline]] void reserve(qsizetype extra) {
        if (capacity_ - size_ < extra) {
            grow(extra);
        }
    }
    void grow(qsizetype extra);
    // A text's length and bytes after its tag: the general path of string().
    void textBody(QStringView text);
    // The length of the record ending here did not fit its one-byte slot: move the record up.
    void widenLength(qsizetype mark);

    // The buffer's bytes are reached through a cached pointer: QByteArray::data() checks for
    // sharing on every call, which is most of the cost of a scalar field.
    QByteArray buffer_;
    char* data_ = nullptr;
    qsizetype capacity_ = 0;
    qsizetype size_ = 0;
    std::vector<qsizetype> lengths_;
    std::size_t nextLength_ = 0;
};

// The length of `text` encoded as UTF-8, a lone surrogate counting as U+FFFD.
qsizetype pbUtf8Length(QStringView text);

}  // namespace pm::api

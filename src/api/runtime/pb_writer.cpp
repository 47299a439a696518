#include "api/runtime/pb_writer.h"

#include <algorithm>

namespace pm::api {

namespace {

qsizetype varintSize(uint64_t value) {
    qsizetype size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Writes `text` as UTF-8 at `out` (room for 3 bytes per unit is there) and gives the end.
// A lone surrogate becomes U+FFFD, as the server's decoder would read it anyway.
char* encodeUtf8(QStringView text, char* out) {
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end) {
        const char16_t unit = *p++;
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
            // Runs of ASCII are the common case: copy them without the other tests.
            while (p != end && *p < 0x80) {
                *out++ = static_cast<char>(*p++);
            }
        } else if (unit < 0x800) {
            *out++ = static_cast<char>(0xC0 | (unit >> 6));
            *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (isHighSurrogate(unit) && p != end && isLowSurrogate(*p)) {
            const char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (*p++ - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            const char16_t code = (isHighSurrogate(unit) || isLowSurrogate(unit)) ? 0xFFFD : unit;
            *out++ = static_cast<char>(0xE0 | (code >> 12));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Whether every unit is below 0x80; a loop the compiler turns into wide compares.
bool isAscii(QStringView text) {
    const char16_t* const units = text.utf16();
    char16_t bits = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        bits |= units[i];
    }
    return bits < 0x80;
}

}  // namespace

qsizetype pbUtf8Length(QStringView text) {
    if (isAscii(text)) {
        return text.size();
    }
    qsizetype length = 0;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end) {
        const char16_t unit = *p++;
        if (unit < 0x80) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else if (isHighSurrogate(unit) && p != end && isLowSurrogate(*p)) {
            ++p;
            length += 4;
        } else {
            length += 3;
        }
    }
    return length;
}

qsizetype PbSizer::stringSize(uint32_t field, QStringView text) {
    return lengthDelimitedSize(field, pbUtf8Length(text));
}

PbWriter::PbWriter(qsizetype total, std::vector<qsizetype> lengths) : lengths_(std::move(lengths)) {
    // Short texts are encoded after a one-byte length slot with room for 3 bytes per unit, so
    // keep that much slack past the end.
    buffer_.resize(total + 136);
    data_ = buffer_.data();
    capacity_ = buffer_.size();
}

void PbWriter::textBody(QStringView text) {
    const qsizetype units = text.size();
    if (isAscii(text)) {
        varint(static_cast<uint64_t>(units));
        reserve(units);
        char* const out = data_ + size_;
        const char16_t* const in = text.utf16();
        for (qsizetype i = 0; i < units; ++i) {
            out[i] = static_cast<char>(in[i]);
        }
        size_ += units;
        return;
    }
    if (units < 43) {
        // Every UTF-16 unit takes at most 3 bytes (a pair takes 4 for 2 units), so the text
        // takes at most 127 bytes: the length fits in one byte, written after the text.
        reserve(1 + 3 * units);
        char* const start = data_ + size_ + 1;
        char* const end = encodeUtf8(text, start);
        data_[size_] = static_cast<char>(end - start);
        size_ = end - data_;
        return;
    }
    const qsizetype length = pbUtf8Length(text);
    varint(static_cast<uint64_t>(length));
    reserve(length);
    size_ = encodeUtf8(text, data_ + size_) - data_;
}

void PbWriter::widenLength(qsizetype mark) {
    const qsizetype length = size_ - mark;
    const qsizetype lengthSize = varintSize(static_cast<uint64_t>(length));
    reserve(lengthSize - 1);
    char* const data = data_;
    std::memmove(data + mark - 1 + lengthSize, data + mark, length);
    char* out = data + mark - 1;
    auto value = static_cast<uint64_t>(length);
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *out = static_cast<char>(value);
    size_ += lengthSize - 1;
}

void PbWriter::packedFloat64(uint32_t field, std::span<const double> values) {
    if (values.empty()) {
        return;
    }
    tag(field, WireType::lengthDelimited);
    const auto bytes = static_cast<qsizetype>(values.size() * 8);
    varint(static_cast<uint64_t>(bytes));
    raw(reinterpret_cast<const char*>(values.data()), bytes);
}

void PbWriter::packedInt64(uint32_t field, std::span<const int64_t> values) {
    if (values.empty()) {
        return;
    }
    const qsizetype mark = beginLengthDelimited(field);
    for (const int64_t value : values) {
        varint(static_cast<uint64_t>(value));
    }
    endLengthDelimited(mark);
}

void PbWriter::grow(qsizetype extra) {
    const qsizetype wanted = std::max<qsizetype>({size_ + extra, capacity_ * 2, 256});
    buffer_.resize(wanted);
    data_ = buffer_.data();
    capacity_ = buffer_.size();
}

}  // namespace pm::api

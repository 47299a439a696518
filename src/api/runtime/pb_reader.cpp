#include "api/runtime/pb_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <mutex>
#include <vector>

namespace pm::api {

static_assert(std::endian::native == std::endian::little,
              "the fixed-width readers and writers assume a little-endian host");

namespace {
// Deeper groups than this are not a record of ours; refusing them keeps the stack bounded.
constexpr int kMaxGroupDepth = 64;

std::uint64_t load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}
std::uint32_t load4(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// Every byte of a text of up to 32 bytes in four words, by fixed-size loads that overlap where
// the text is shorter (no call per text); a text under 4 bytes is packed into the first word.
struct Words {
    std::uint64_t w[4];
    std::uint64_t any() const { return w[0] | w[1] | w[2] | w[3]; }
};
Words wordsOf(const char* p, qsizetype n) {
    if (n > 16) {
        return {{load8(p), load8(p + 8), load8(p + n - 16), load8(p + n - 8)}};
    }
    if (n >= 8) {
        return {{load8(p), load8(p + n - 8), 0, 0}};
    }
    if (n >= 4) {
        return {{load4(p), load4(p + n - 4), 0, 0}};
    }
    const auto b = [p](qsizetype i) {
        return static_cast<std::uint64_t>(static_cast<uint8_t>(p[i]));
    };
    return {{b(0) | b(n / 2) << 8 | b(n - 1) << 16, 0, 0, 0}};
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

bool isAscii(const char* p, qsizetype n) {
    std::uint64_t bits = load8(p + n - 8);
    for (qsizetype i = 0; i + 8 <= n; i += 8) {
        bits |= load8(p + i);
    }
    return (bits & kHighBits) == 0;
}

// ---- The pool of short texts ---------------------------------------------------------------
//
// Symbols, sides, kinds, roles and ids repeat in every frame. A short ASCII text read once is
// kept as an immortal UTF-16 copy and every later read of the same bytes gives a QString over
// that copy (QString::fromRawData, as a QStringLiteral is): no allocation, and no reference
// count to touch when the record is copied or freed. The copies are never freed, so a text stays
// valid in any record on any thread; a QString detaches as usual before it changes. The pool is
// bounded: once full, texts are allocated as ordinary QStrings.

constexpr qsizetype kMaxPooled = 32;              // longer texts are rarely repeated ids
constexpr std::size_t kPoolUnitBudget = 1 << 20;  // UTF-16 units in all, about 2 MB at most
constexpr std::size_t kPoolTextBudget = 1 << 16;  // texts in all
constexpr std::size_t kChunkUnits = 1 << 14;

// Chunks of immortal text, handed out to the threads' pools. A heap root that lives to the end,
// so leak checkers see the chunks as reachable.
struct PoolStore {
    std::mutex mutex;
    std::vector<char16_t*> chunks;
    std::atomic<std::size_t> units{0};
    std::atomic<std::size_t> texts{0};
};
PoolStore& poolStore() {
    static PoolStore* const store = new PoolStore;
    return *store;
}

std::uint64_t hashOf(const Words& words, qsizetype n) {
    std::uint64_t h = (words.w[0] * 0x9E3779B97F4A7C15ull) ^ (words.w[1] * 0xC2B2AE3D27D4EB4Full) ^
                      (words.w[2] * 0x165667B19E3779F9ull) ^ (words.w[3] * 0xD6E8FEB86659FD93ull);
    h ^= static_cast<std::uint64_t>(n) << 56;
    h ^= h >> 31;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

// One thread's index of the pooled texts: open addressing over a table that doubles at half
// load. The bytes of each text sit behind its UTF-16 units in the chunk, for the comparison.
class TextPool {
  public:
    QString text(const char* p, qsizetype n) {
        const Words words = wordsOf(p, n);
        if ((words.any() & kHighBits) != 0) {
            return {};  // not ASCII: the caller decodes it
        }
        const std::uint64_t hash = hashOf(words, n);
        const auto tag = static_cast<std::uint32_t>(hash >> 32) | 1u;  // never 0: 0 is empty
        if (slots_.empty()) {
            slots_.resize(1024);
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.tag == 0) {
                return add(slot, tag, p, n);
            }
            if (slot.tag == tag && slot.length == n &&
                std::memcmp(bytesOf(slot), p, static_cast<std::size_t>(n)) == 0) {
                return QString::fromRawData(reinterpret_cast<const QChar*>(slot.units), n);
            }
        }
    }

  private:
    struct Slot {
        const char16_t* units = nullptr;
        std::uint32_t tag = 0;
        std::uint32_t length = 0;
    };

    static const char* bytesOf(const Slot& slot) {
        return reinterpret_cast<const char*>(slot.units + slot.length);
    }

    // Half a unit per byte of the text behind its units, rounded up.
    static std::size_t unitsFor(qsizetype n) { return static_cast<std::size_t>(n + (n + 1) / 2); }

    QString add(Slot& slot, std::uint32_t tag, const char* p, qsizetype n) {
        char16_t* const units = claim(unitsFor(n));
        if (units == nullptr) {
            return QString::fromLatin1(p, n);  // the pool is full
        }
        for (qsizetype i = 0; i < n; ++i) {
            units[i] = static_cast<uint8_t>(p[i]);
        }
        std::memcpy(units + n, p, static_cast<std::size_t>(n));
        slot = {units, tag, static_cast<std::uint32_t>(n)};
        if (++used_ * 2 > slots_.size()) {
            grow();
        }
        return QString::fromRawData(reinterpret_cast<const QChar*>(units), n);
    }

    char16_t* claim(std::size_t count) {
        if (left_ < count) {
            PoolStore& store = poolStore();
            if (store.texts.load(std::memory_order_relaxed) >= kPoolTextBudget ||
                store.units.fetch_add(kChunkUnits) + kChunkUnits > kPoolUnitBudget) {
                return nullptr;
            }
            next_ = new char16_t[kChunkUnits];
            left_ = kChunkUnits;
            const std::lock_guard lock(store.mutex);
            store.chunks.push_back(next_);
        }
        if (poolStore().texts.fetch_add(1, std::memory_order_relaxed) >= kPoolTextBudget) {
            return nullptr;
        }
        char16_t* const out = next_;
        next_ += count;
        left_ -= count;
        return out;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.tag == 0) {
                continue;
            }
            const char* bytes = bytesOf(slot);
            const auto n = static_cast<qsizetype>(slot.length);
            std::size_t i = hashOf(wordsOf(bytes, n), n) & mask;
            while (slots_[i].tag != 0) {
                i = (i + 1) & mask;
            }
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    char16_t* next_ = nullptr;
    std::size_t left_ = 0;
};

TextPool& textPool() {
    thread_local TextPool pool;
    return pool;
}

}  // namespace

QString pbDecodeUtf8(QByteArrayView bytes) {
    const char* const p = bytes.data();
    const qsizetype n = bytes.size();
    if (n == 0) {
        return {};
    }
    if (n <= kMaxPooled) {
        if (QString pooled = textPool().text(p, n); !pooled.isNull()) {
            return pooled;
        }
    } else if (isAscii(p, n)) {
        // ASCII is its own UTF-16 widened: one allocation, no decoder.
        return QString::fromLatin1(p, n);
    }
    // QString::fromUtf8 replaces malformed sequences as the wire rules ask but drops exactly one
    // initial byte-order mark: put that back.
    QString text = QString::fromUtf8(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.prepend(QChar(0xFEFF));
    }
    return text;
}

namespace pb_detail {

VarintRead readVarintSlow(const char* p, const char* end) {
    uint64_t result = 0;
    const auto* in = reinterpret_cast<const uint8_t*>(p);
    if (end - p >= 10) {
        // Room for the longest varint: no end checks inside.
        for (int i = 0; i < 10; ++i) {
            const uint8_t byte = in[i];
            result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);  // bits past 64 are dropped
            if (byte < 0x80) {
                return {result, p + i + 1};
            }
        }
        throw PbFormatError::malformedVarint();
    }
    const qsizetype room = end - p;
    for (int i = 0; i < 10 && i < room; ++i) {
        const uint8_t byte = in[i];
        result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);  // bits past 64 are dropped
        if (byte < 0x80) {
            return {result, p + i + 1};
        }
    }
    throw PbFormatError::malformedVarint();
}

void throwTruncated() {
    throw PbFormatError::truncated();
}

void throwInvalidTag() {
    throw PbFormatError::invalidTag();
}

}  // namespace pb_detail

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

namespace {

// The tag-counting pass: the tags' varints and every value skipped in one tight loop. It is
// only a hint for reserving lists, so it stops at anything unusual (a group, a cut value) and
// leaves the error to the real read.
template <class OnTag>
void forEachTopTag(QByteArrayView bytes, OnTag&& onTag) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* const end = p + bytes.size();
    const auto varint = [&p, end](uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64 && p != end; shift += 7) {
            const uint8_t byte = *p++;
            value |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (byte < 0x80) {
                return true;
            }
        }
        return false;
    };
    uint64_t tag = 0;
    uint64_t value = 0;
    while (p != end && varint(tag)) {
        onTag(static_cast<uint32_t>(tag));
        switch (static_cast<WireType>(tag & 7)) {
            case WireType::varint:
                if (!varint(value)) {
                    return;
                }
                break;
            case WireType::fixed64:
                if (end - p < 8) {
                    return;
                }
                p += 8;
                break;
            case WireType::lengthDelimited:
                if (!varint(value) || value > static_cast<uint64_t>(end - p)) {
                    return;
                }
                p += value;
                break;
            case WireType::fixed32:
                if (end - p < 4) {
                    return;
                }
                p += 4;
                break;
            default:
                return;
        }
    }
}

}  // namespace

qsizetype pbCountTag(QByteArrayView bytes, uint32_t tag) noexcept {
    qsizetype count = 0;
    forEachTopTag(bytes, [&](uint32_t next) { count += next == tag ? 1 : 0; });
    return count;
}

void pbCountTags(QByteArrayView bytes, std::span<const uint32_t> tags,
                 std::span<qsizetype> counts) noexcept {
    std::fill(counts.begin(), counts.end(), 0);
    forEachTopTag(bytes, [&](uint32_t next) {
        for (std::size_t i = 0; i < tags.size(); ++i) {
            counts[i] += next == tags[i] ? 1 : 0;
        }
    });
}

}  // namespace pm::api

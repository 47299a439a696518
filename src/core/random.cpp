/*
 * Derives bounded integers, doubles and bytes from a single virtual call that yields 32 bits, and
 * supplies three generators behind it. Each derived value consumes draws in sequence, so with a
 * seeded or fixed source the order of calls decides the results. The secure source is one shared
 * instance, while the other factories return a separate sequence to each caller.
 */
#include "core/random.h"

#include <QRandomGenerator>
#include <string>

#include "core/errors.h"

namespace pm::core {
namespace {

class SecureRandom final : public RandomSource {
  public:
    std::uint32_t nextUint32() override { return QRandomGenerator::system()->generate(); }
};

class SeededRandom final : public RandomSource {
  public:
    explicit SeededRandom(std::uint32_t seed) : generator_(seed) {}
    std::uint32_t nextUint32() override { return generator_.generate(); }

  private:
    QRandomGenerator generator_;
};

class FixedRandom final : public RandomSource {
  public:
    explicit FixedRandom(std::vector<std::uint32_t> values) : values_(std::move(values)) {
        // nextUint32 indexes the list and takes a remainder by its size, so an empty list must be
        // refused here.
        if (values_.empty()) {
            throw ArgumentError("RandomSource::fixed: needs at least one value");
        }
    }
    std::uint32_t nextUint32() override {
        const std::uint32_t value = values_[next_];
        next_ = (next_ + 1) % values_.size();
        return value;
    }

  private:
    std::vector<std::uint32_t> values_;
    std::size_t next_ = 0;
};

}  // namespace

std::uint32_t RandomSource::nextInt(std::uint64_t max) {
    constexpr std::uint64_t range = std::uint64_t{1} << 32;
    if (max == 0 || max > range) {
        throw ArgumentError("RandomSource::nextInt: max must be in 1..2^32, got " +
                            std::to_string(max));
    }
    // Rejecting the top partial block keeps every result equally likely.
    const std::uint64_t limit = range - range % max;
    // For max 10 the limit is 4294967290, and the six values from there up are drawn again. A max
    // that is a power of two rejects nothing. A fixed source needs at least one value below the
    // limit, or this loop does not end.
    while (true) {
        const std::uint64_t value = nextUint32();
        if (value < limit) {
            return static_cast<std::uint32_t>(value % max);
        }
    }
}

double RandomSource::nextDouble() {
    // Two separate statements fix which draw supplies the high bits. The largest result is (2^53 -
    // 1) / 2^53, which a double holds exactly, so 1.0 is never returned.
    const std::uint64_t high = nextUint32() >> 5;  // 27 bits
    const std::uint64_t low = nextUint32() >> 6;   // 26 bits
    return static_cast<double>((high << 26) | low) / static_cast<double>(std::uint64_t{1} << 53);
}

QByteArray RandomSource::nextBytes(int count) {
    QByteArray bytes;
    bytes.reserve(count);
    for (int i = 0; i < count; ++i) {
        bytes.append(static_cast<char>(nextUint32() & 0xffu));
    }
    return bytes;
}

RandomSource& RandomSource::secure() {
    static SecureRandom source;
    return source;
}

std::unique_ptr<RandomSource> RandomSource::seeded(std::uint32_t seed) {
    return std::make_unique<SeededRandom>(seed);
}

std::unique_ptr<RandomSource> RandomSource::fixed(std::vector<std::uint32_t> values) {
    return std::make_unique<FixedRandom>(std::move(values));
}

}  // namespace pm::core

#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

namespace pm::core {

// A source of random numbers, injected so that tests are deterministic.
//   RandomSource::secure()      the system's cryptographic source (keys, PKCE verifiers, nonces)
//   RandomSource::seeded(seed)  a reproducible pseudo-random sequence
//   RandomSource::fixed({...})  repeats the given 32-bit values, for exact expectations
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual std::uint32_t nextUint32() = 0;

    // Uniform in [0, max); throws ArgumentError unless
    // 0 < max <= 2^32.
    std::uint32_t nextInt(std::uint64_t max);
    // Uniform in [0, 1) with 53 random bits.
    double nextDouble();
    bool nextBool() { return (nextUint32() & 1u) != 0; }
    QByteArray nextBytes(int count);

    static RandomSource& secure();
    static std::unique_ptr<RandomSource> seeded(std::uint32_t seed);
    static std::unique_ptr<RandomSource> fixed(std::vector<std::uint32_t> values);
};

}  // namespace pm::core

// A small deterministic generator (xorshift): the same sequence on every system and
// compiler, so that a generated input that fails can be named by its seed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wayfold::test {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
    // A length from `spread` below `limit` to `spread` above it.
    std::size_t Around(std::size_t limit, std::size_t spread) { return limit - spread + Below(2 * spread + 1); }

private:
    std::uint64_t state_;
};

}  // namespace wayfold::test

// The random source of the fuzz runs: a fixed seed by default, so a run repeats exactly; the environment
// variable TVK_FUZZ_SEED gives another.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>

namespace realcore {

class SeededRandom {
public:
    static constexpr unsigned kDefaultSeed = 20261212u;

    // offset: a different but repeatable sequence for each part of a run.
    explicit SeededRandom(unsigned offset = 0) : m_engine(Seed() + offset) {}

    static unsigned Seed()
    {
        const char* text = std::getenv("TVK_FUZZ_SEED");
        return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : kDefaultSeed;
    }

    // A number below the bound (0 for a bound of 0).
    std::size_t Pick(std::size_t bound)
    {
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_engine);
    }
    std::string Bytes(std::size_t count)
    {
        std::string bytes(count, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(Pick(256));
        return bytes;
    }
    // Changes count bytes in [begin, end) of the text, each to another value.
    void Flip(std::string& bytes, std::size_t begin, std::size_t end, std::size_t count)
    {
        end = end < bytes.size() ? end : bytes.size();
        for (std::size_t i = 0; i < count && begin < end; ++i)
            bytes[begin + Pick(end - begin)] ^= static_cast<char>(1 + Pick(255));
    }

private:
    std::mt19937 m_engine;
};

}  // namespace realcore

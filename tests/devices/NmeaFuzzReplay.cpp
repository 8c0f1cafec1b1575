// Stand-in driver for the NMEA parser fuzz target where clang's libFuzzer is missing: runs every seed file
// given (files or folders) and a fixed number of seeded random mutations of them through the same entry
// point, under the sanitizers of the build. Usage: nmea_parser_fuzz_replay <runs> <seed paths...>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void AddSeed(const std::filesystem::path& path, std::vector<std::string>& seeds)
{
    std::ifstream file(path, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Changes that real receivers and broken links make: bytes replaced, cut, doubled, and the characters the
// parser's framing depends on inserted anywhere.
std::string Mutate(const std::string& seed, std::mt19937& random)
{
    static const char kFramingBytes[] = {'$', '*', '\r', '\n', ',', '\0', '.', '-'};
    std::string text = seed.substr(0, std::min<size_t>(seed.size(), 4096));
    const int changes = 1 + static_cast<int>(random() % 16);
    for (int i = 0; i < changes && !text.empty(); ++i) {
        const size_t at = random() % text.size();
        switch (random() % 4) {
        case 0:
            text[at] = static_cast<char>(random());
            break;
        case 1:
            text.insert(at, 1, kFramingBytes[random() % sizeof kFramingBytes]);
            break;
        case 2:
            text.erase(at, 1 + random() % 8);
            break;
        default:
            text.insert(at, text.substr(at, random() % 64));
            break;
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <runs> <seed files or folders...>\n", argv[0]);
        return 2;
    }
    const long runs = std::strtol(argv[1], nullptr, 10);
    std::vector<std::string> seeds;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                AddSeed(entry.path(), seeds);
        } else if (std::filesystem::exists(path)) {
            AddSeed(path, seeds);
        } else {
            // A missing seed folder would leave only the built-in sentence: the run would prove little.
            std::fprintf(stderr, "nmea_parser_fuzz_replay - seed path %s does not exist\n", argv[i]);
            return 2;
        }
    }
    if (seeds.empty())
        seeds.emplace_back("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");

    for (const std::string& seed : seeds)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    std::mt19937 random(1);
    for (long run = 0; run < runs; ++run) {
        const std::string input = Mutate(seeds[random() % seeds.size()], random);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    std::printf("%zu seeds and %ld mutated inputs parsed\n", seeds.size(), runs);
    return 0;
}

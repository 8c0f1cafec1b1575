// Stand-in driver for the NMEA parser fuzz target where clang's libFuzzer is missing: runs every seed file
// given (files or folders) and a fixed number of seeded random mutations of them through the same entry
// point, under the sanitizers of the build. It takes libFuzzer's command form and calls the target's
// initialisation as libFuzzer does, which puts the target's own seeds into the first folder and adds the
// receiver logs where they are. Usage: nmea_parser_fuzz_replay -runs=<n> <corpus folder> [seed paths...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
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
    LLVMFuzzerInitialize(&argc, &argv);
    long runs = 0;
    std::vector<std::string> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string argument(argv[i]);
        if (argument.rfind("-runs=", 0) == 0) {
            runs = std::strtol(argument.c_str() + 6, nullptr, 10);
            continue;
        }
        if (argument.rfind("-", 0) == 0)
            continue;  // libFuzzer's other flags mean nothing to this driver
        const std::filesystem::path path(argument);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                AddSeed(entry.path(), seeds);
        } else if (std::filesystem::exists(path)) {
            AddSeed(path, seeds);
        } else {
            // A seed path that is not there is a mistake of the command line, not a smaller run.
            std::fprintf(stderr, "nmea_parser_fuzz_replay - seed path %s does not exist\n", argv[i]);
            return 2;
        }
    }
    if (seeds.empty()) {
        // Without a corpus folder the target's initialisation had nowhere to put its own seeds.
        std::fprintf(stderr, "usage: %s -runs=<n> <corpus folder> [seed files or folders...]\n", argv[0]);
        return 2;
    }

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

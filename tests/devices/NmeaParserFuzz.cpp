// Fuzz target of the NMEA parser: arbitrary bytes, fed whole and fed in pieces whose sizes come from the
// input itself, must never crash or touch memory outside the parser's buffers (the sanitizers watch), and
// must give the same sentences either way. Built with clang's libFuzzer where it is available, else run
// by the replay driver of this folder. Its seeds are sentences of its own and, where they are, the real
// receiver logs of the peers folder (NmeaLogFiles.h), so a checkout without that folder still fuzzes.
#include "NmeaLogFiles.h"

#include "devices/NmeaParser.h"
#include "devices/NmeaScan.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

// The parser's own seeds: every sentence type it reads from the talkers it reads, and the habits of real
// receivers and links that it must survive. The fuzzer starts from these shapes instead of discovering
// "$GPGGA," and a checksum byte by byte.
struct OwnSeed {
    const char* name;  // the seed's file name in the corpus folder
    std::string_view text;
};
const OwnSeed kOwnSeeds[] = {
    {"own-gp-every-type",  // a GPS-only receiver's epoch, CR LF
     "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
     "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
     "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n"
     "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
     "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n"
     "$GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00*74\r\n"},
    {"own-multi-system",  // GN positions with eight decimals south and west, RTK; GL, BD and GA talkers
     "$GNGGA,093100.50,4134.49795459,S,09345.03431408,W,4,12,0.7,278.161,M,-29.0,M,1.0,0000*7E\r\n"
     "$GNRMC,093100.50,A,4134.49795459,N,09345.03431408,W,0.012,,070419,,,R*67\r\n"
     "$GNVTG,,T,,M,0.012,N,0.022,K,D*3B\r\n"
     "$GNGSA,A,3,10,12,14,20,25,29,31,32,,,,,1.2,0.7,1.0,1*3E\r\n"
     "$GLGSV,1,1,02,65,42,123,40,66,17,041,*65\r\n"
     "$BDGSA,A,3,201,202,,,,,,,,,,,1.9,1.1,1.5*2C\r\n"
     "$GAGGA,123520,4807.040,N,01131.002,E,1,05,1.4,545.9,M,46.9,M,,*5D\r\n"},
    {"own-no-fix",  // before the first fix: a GGA of quality 0 without time or position, a void RMC
     "$GPGGA,,,,,,0,,,,,,,,*66\r\n"
     "$GPRMC,,V,,,,,,,,,,N*53\r\n"},
    {"own-checksum-faults",  // wrong, lower-case, one-digit and missing checksums, each before a good sentence
     "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48\r\n"
     "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n"
     "$GNVTG,,T,,M,0.012,N,0.022,K,D*3b\r\n"
     "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*7\r\n"
     "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
     "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n"
     "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"},
    {"own-line-ends",  // a bare LF, CR CR LF, and a CR that no LF follows
     "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n"
     "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\r\n"
     "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\rX\r\n"
     "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"},
    {"own-noise-and-cuts",  // cold-boot noise, a doubled '$', a sentence cut short by the next one
     "\xff\xfe@@,1*\r\n"
     "$$GNGGA,093100.50,4134.49795459,S,09345.03431408,W,4,12,0.7,278.161,M,-29.0,M,1.0,0000*7E\r\n"
     "$GPRMC,123519,A,4807.0$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n"
     "$GPZDA,123519,23,03,1994,00,00*42\r\n"},
    {"own-hemispheres-left-out",  // checksums right, hemisphere letters empty; a fraction of a second
     "$GPGGA,123519.5,4807.038,,01131.000,,1,08,0.9,545.4,M,46.9,M,,*57\r\n"
     "$GPRMC,123519,A,4807.038,,01131.000,,022.4,084.4,230394,003.1,W*61\r\n"},
    {"own-nul-in-latitude",  // a NUL changes no XOR: the checksum still matches
     "$GPGGA,123519,48\0"
     "07.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"sv},
};

// Writes the own seeds into the corpus folder, where both drivers read them with the inputs found before;
// returns false when one could not be written.
bool WriteOwnSeeds(const std::string& folder)
{
    for (const OwnSeed& seed : kOwnSeeds) {
        std::ofstream file(folder + "/" + seed.name, std::ios::binary | std::ios::trunc);
        file.write(seed.text.data(), static_cast<std::streamsize>(seed.text.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "nmea_parser_fuzz - cannot write the seed %s into %s\n", seed.name,
                         folder.c_str());
            return false;
        }
    }
    return true;
}

struct Folded {
    int type;
    GpsInfo info;
};

// Feeds `data` in pieces of the given sizes (cycled) and folds each accepted sentence on its own.
std::vector<Folded> Parse(const uint8_t* data, size_t size, const std::vector<size_t>& pieceSizes)
{
    NmeaParser parser{};
    if (NmeaParserInit(&parser, kNmeaParserBufferBytes) != 0)
        std::abort();
    std::vector<Folded> sentences;
    size_t offset = 0;
    for (size_t piece = 0; offset < size; ++piece) {
        const size_t length = std::min(size - offset, pieceSizes[piece % pieceSizes.size()]);
        NmeaPush(&parser, reinterpret_cast<const char*>(data) + offset, static_cast<int>(length));
        offset += length;
        for (;;) {
            Folded sentence{};
            sentence.type = NmeaPopSentence(&parser, &sentence.info);
            if (sentence.type == 0)
                break;
            sentences.push_back(sentence);
        }
    }
    NmeaParserDestroy(&parser);
    std::free(parser.buffer);
    return sentences;
}

bool Same(const std::vector<Folded>& a, const std::vector<Folded>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || std::memcmp(&a[i].info, &b[i].info, sizeof(GpsInfo)) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto whole = Parse(data, size, {size == 0 ? 1 : size});

    // Piece sizes from the first bytes, so the fuzzer explores the splits as well as the text.
    std::vector<size_t> pieceSizes;
    for (size_t i = 0; i < size && i < 8; ++i)
        pieceSizes.push_back(1 + data[i] % 97);
    if (pieceSizes.empty())
        pieceSizes.push_back(1);
    if (!Same(whole, Parse(data, size, pieceSizes)))
        std::abort();

    // The scanner alone, on the raw bytes, with every kind of target.
    char text[8];
    double number = 0;
    int32_t integer = 0;
    char letter = 0;
    NmeaScan(reinterpret_cast<const char*>(data), static_cast<int>(size), "$%s,%f,%d,%C,%x,%o,%3d%e*", text,
             sizeof text, &number, &integer, &letter, &integer, &integer, &integer, &number);
    return 0;
}

// Both drivers call this with their command line before the first input, libFuzzer itself and the replay
// driver alike: the first folder named (the build tree's corpus, where new inputs go) gets the own seeds,
// and the folder of the real receiver logs is added behind it when it holds logs. Without the logs the run
// says so and fuzzes from its own seeds, unless TVK_REQUIRE_PEER_LOGS asks for the logs (CI): then it ends
// with 1. A run whose first argument is no folder (by hand on single inputs, a crash replayed) is left as it
// is: the logs must never become the first folder, which would take the new inputs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string missing = NmeaLogFiles::MissingLogs();
    if (!missing.empty() && NmeaLogFiles::LogsRequired()) {
        std::fprintf(stderr, "%s (TVK_REQUIRE_PEER_LOGS is set: the logs are required)\n", missing.c_str());
        std::exit(1);
    }
    int corpus = 1;
    while (corpus < *argc && (*argv)[corpus][0] == '-')
        ++corpus;
    if (corpus == *argc || !std::filesystem::is_directory((*argv)[corpus]))
        return 0;
    if (!WriteOwnSeeds((*argv)[corpus]))
        std::exit(1);
    if (!missing.empty()) {
        std::fprintf(stderr, "%s; seeding from the parser's own sentences alone\n", missing.c_str());
        return 0;
    }
    // libFuzzer takes its arguments from *argv after this call; these stay alive to the end of the run.
    static std::string logFolder;
    static std::vector<char*> arguments;
    logFolder = NmeaLogFiles::LogFolder().string();
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(logFolder.data());
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

// Fuzz target of the NMEA parser: arbitrary bytes, fed whole and fed in pieces whose sizes come from the
// input itself, must never crash or touch memory outside the parser's buffers (the sanitizers watch), and
// must give the same sentences either way. Built with clang's libFuzzer where it is available, else run
// by the replay driver of this folder.
#include "devices/NmeaParser.h"
#include "devices/NmeaScan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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

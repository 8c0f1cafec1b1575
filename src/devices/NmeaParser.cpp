#include "devices/NmeaParser.h"

#include "devices/NmeaSentences.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

NmeaHook NmeaTraceHook = nullptr;
NmeaHook NmeaErrorHook = nullptr;

// A queued sentence. The record lives in the same allocation as the node, so one allocation serves one
// sentence.
struct NmeaSentenceNode {
    NmeaSentenceType type;
    void* record;
    NmeaSentenceNode* next;
};

namespace {

struct NmeaSentenceBlock {
    NmeaSentenceNode node;
    union {
        GgaSentence gga;
        GsaSentence gsa;
        GsvSentence gsv;
        RmcSentence rmc;
        VtgSentence vtg;
    } record;
};

// The characters of a sentence's name after its start character ("GPGGA").
constexpr int kSentenceNameChars = 5;

bool IsPrintableAscii(char c)
{
    return c >= ' ' && c <= '~';
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The end of a sentence whose '*' stands at text[star]. A sentence ends with '*', two hexadecimal digits
// and CR LF; receivers also end lines with a bare LF, and some module families with CR CR LF, so any run of
// CRs before the LF is taken. Anything else after the '*' (one digit, a new '$', noise) makes the piece
// malformed: it is returned at once, marked invalid, so that one bad sentence never holds back the good
// ones behind it.
int EndAtChecksum(const char* text, int length, int star, unsigned sum, int* checksum)
{
    int digits[2];
    for (int i = 0; i < 2; ++i) {
        if (star + 1 + i >= length)
            return 0;
        digits[i] = HexDigitValue(text[star + 1 + i]);
        if (digits[i] < 0)
            return star + 1;  // the rest of the line is dropped as junk before the next '$'
    }
    int end = star + 3;
    while (end < length && text[end] == '\r')
        ++end;
    if (end >= length)
        return 0;
    if (text[end] != '\n')
        return end;
    ++end;
    const int sent = digits[0] * 16 + digits[1];
    if (static_cast<unsigned>(sent) == sum)
        *checksum = sent;
    return end;
}

void Enqueue(NmeaParser* parser, NmeaSentenceNode* node)
{
    if (parser->tail == nullptr)
        parser->head = node;
    else
        parser->tail->next = node;
    parser->tail = node;
}

// Scans one sentence with a valid checksum and queues it when its type is known and it scans correctly.
// Returns false only when no memory was left for it.
bool QueueSentence(NmeaParser* parser, const char* sentence, int length)
{
    const NmeaSentenceType type = NmeaSentenceTypeOf(sentence + 1);
    if (type == kNmeaUnknownSentence)
        return true;
    auto* block = static_cast<NmeaSentenceBlock*>(std::calloc(1, sizeof(NmeaSentenceBlock)));
    if (block == nullptr) {
        NmeaReportError("Insufficient memory!");
        return false;
    }
    block->node.type = type;
    block->node.record = &block->record;
    if (NmeaTraceHook != nullptr)
        NmeaTraceHook(sentence, length);
    if (NmeaScanSentence(type, sentence, length, block->node.record) != 0) {
        std::free(block);
        return true;
    }
    Enqueue(parser, &block->node);
    return true;
}

// Cuts every complete piece from the start of the stored text, queues the good sentences and keeps the
// unfinished rest at the start of the buffer. Returns the bytes cut.
int CutSentences(NmeaParser* parser)
{
    int pos = 0;
    while (pos < parser->fill) {
        int checksum = -1;
        const char* piece = parser->buffer + pos;
        const int pieceLength = NmeaFindSentence(piece, parser->fill - pos, &checksum);
        if (pieceLength == 0)
            break;
        if (checksum >= 0 && pieceLength > kSentenceNameChars && !QueueSentence(parser, piece, pieceLength))
            break;
        pos += pieceLength;
    }
    if (pos > 0) {
        std::memmove(parser->buffer, parser->buffer + pos, static_cast<size_t>(parser->fill - pos));
        parser->fill -= pos;
    }
    return pos;
}

}  // namespace

int NmeaParserInit(NmeaParser* parser, int bufferBytes)
{
    parser->head = nullptr;
    parser->tail = nullptr;
    parser->fill = 0;
    parser->size = 0;
    parser->buffer = bufferBytes > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(bufferBytes))) : nullptr;
    if (parser->buffer == nullptr) {
        NmeaReportError("Insufficient memory!");
        return -1;
    }
    parser->size = bufferBytes;
    return 0;
}

void NmeaParserDestroy(NmeaParser* parser)
{
    NmeaSentenceNode* node = parser->head;
    while (node != nullptr) {
        NmeaSentenceNode* next = node->next;
        std::free(reinterpret_cast<NmeaSentenceBlock*>(node));
        node = next;
    }
    parser->head = nullptr;
    parser->tail = nullptr;
}

int NmeaPush(NmeaParser* parser, const char* text, int length)
{
    if (parser == nullptr || parser->buffer == nullptr || parser->size <= 0 || text == nullptr)
        return 0;
    int consumed = 0;
    int pushed = 0;
    while (pushed < length) {
        // Only what fits is appended, so no text is lost at the seams between appends; however the text
        // is split, the buffer sees the same bytes in the same order.
        const int chunk = std::min(length - pushed, parser->size - parser->fill);
        std::memcpy(parser->buffer + parser->fill, text + pushed, static_cast<size_t>(chunk));
        parser->fill += chunk;
        pushed += chunk;
        consumed += CutSentences(parser);
        // A full buffer without one complete piece holds no sentence (they are far shorter): drop it.
        if (parser->fill >= parser->size)
            parser->fill = 0;
    }
    return consumed;
}

int NmeaPopSentence(NmeaParser* parser, GpsInfo* info)
{
    NmeaSentenceNode* node = parser->head;
    if (node == nullptr)
        return 0;
    parser->head = node->next;
    if (parser->head == nullptr)
        parser->tail = nullptr;
    const int type = node->type;
    NmeaFoldSentence(node->type, node->record, info);
    std::free(reinterpret_cast<NmeaSentenceBlock*>(node));
    return type;
}

int NmeaParse(int length, const char* text, NmeaParser* parser, GpsInfo* info)
{
    NmeaPush(parser, text, length);
    int folded = 0;
    while (NmeaPopSentence(parser, info) != 0)
        ++folded;
    return folded;
}

int NmeaFindSentence(const char* text, int length, int* checksum)
{
    *checksum = -1;
    unsigned sum = 0;
    bool printable = true;
    // text[0] is the start character ('$' in a good stream); it is not part of the checksum.
    for (int pos = 1; pos < length; ++pos) {
        const char c = text[pos];
        if (c == '$')
            return pos;  // a new sentence starts: what came before is junk or an interrupted sentence
        if (c == '*') {
            const int end = EndAtChecksum(text, length, pos, sum, checksum);
            // A NUL XORs into the checksum as nothing, and line noise can hide behind a matching sum just
            // as well: a sentence is printable ASCII, so one that is not is a damaged one.
            if (!printable)
                *checksum = -1;
            return end;
        }
        printable = printable && IsPrintableAscii(c);
        sum ^= static_cast<unsigned char>(c);
    }
    return 0;
}

void NmeaTimeNow(NmeaTime* time)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    time->year = utc.tm_year;
    time->month = utc.tm_mon;
    time->day = utc.tm_mday;
    time->hour = utc.tm_hour;
    time->minute = utc.tm_min;
    time->second = utc.tm_sec;
    time->hundredth = static_cast<int32_t>(now.tv_nsec / 10000000);
}

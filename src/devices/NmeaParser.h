// The NMEA 0183 parser of the GPS reader: it takes received text in pieces of any size, cuts it into
// sentences, checks their checksums, scans the five sentences it knows (GGA, GSA, GSV, RMC, VTG, from a
// GPS-only receiver's GP talker or a multi-system receiver's GN, GL, GA, GB, BD) and folds them into one
// fix record. Plain C-style code: the state belongs to one reader, results are integers, nothing throws;
// bad input is dropped, never reported as a failure of the caller.
//
// Input habits it copes with: text before a '$' (cold-boot noise, a sentence tail), sentences cut short or
// interrupted by a new '$', wrong, missing or one-digit checksums, CR LF and bare LF line ends, empty
// time fields while the receiver has no fix. However the text is split between calls, the same sentences
// are accepted.
#pragma once

#include "devices/GpsInfo.h"

struct NmeaSentenceNode;

// The parser state. The text buffer holds at most one incomplete sentence between calls plus the newest
// text; the queue holds accepted sentences until they are folded.
struct NmeaParser {
    NmeaSentenceNode* head;  // oldest queued sentence
    NmeaSentenceNode* tail;
    char* buffer;
    int size;  // buffer bytes
    int fill;  // bytes stored
};

// The GPS reader's buffer: the larger of 1024 bytes and its 256-byte line buffer.
constexpr int kNmeaParserBufferBytes = 1024;

// Process-wide hooks, set (if ever) before any parsing: the text of each sentence before it is scanned,
// and each error text. Both are null in the core.
using NmeaHook = void (*)(const char* text, int length);
extern NmeaHook NmeaTraceHook;
extern NmeaHook NmeaErrorHook;

// Prepares an empty parser with a text buffer of `bufferBytes`; returns 0, or -1 with
// "Insufficient memory!" when the buffer cannot be allocated (the size then stays 0 and nothing is
// parsed). The owner releases the buffer with std::free after NmeaParserDestroy.
int NmeaParserInit(NmeaParser* parser, int bufferBytes);

// Frees every queued sentence.
void NmeaParserDestroy(NmeaParser* parser);

// Stores the text and queues every complete, valid, known sentence found in it; returns the number of
// stored bytes consumed (cut into sentences or dropped as junk).
int NmeaPush(NmeaParser* parser, const char* text, int length);

// Takes the oldest queued sentence, folds it into `info` and frees it; returns its type (a GpsInfo mask
// bit), or 0 when the queue is empty.
int NmeaPopSentence(NmeaParser* parser, GpsInfo* info);

// Pushes the text, then folds every queued sentence, oldest first, into `info`; returns the number of
// sentences folded. The caller clears `info` first when it wants one fix per call.
int NmeaParse(int length, const char* text, NmeaParser* parser, GpsInfo* info);

// Finds the end of the sentence that starts at text[0]; returns its length, or 0 when more text is
// needed to tell. `checksum` receives the sentence's checksum when it is valid, else -1: a piece cut off
// by a new '$', a wrong checksum, a byte outside printable ASCII between the start and the '*' or a
// malformed end is returned with -1 so that the caller drops it.
int NmeaFindSentence(const char* text, int length, int* checksum);

// The PC's present UTC time.
void NmeaTimeNow(NmeaTime* time);

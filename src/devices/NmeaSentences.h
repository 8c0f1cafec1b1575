// The records of the five NMEA sentences the parser understands (GGA, GSA, GSV, RMC, VTG from the talkers
// GP, GN, GL, GA, GB and BD), and the two steps every accepted sentence goes through: scanning its text
// into its record and folding the record into a fix (GpsInfo).
// Records are zeroed before scanning, so a field the receiver left empty reads as 0.
#pragma once

#include "devices/GpsInfo.h"

// Sentence types; the values are the GpsInfo::mask bits of the sentences (0: unknown sentence).
enum NmeaSentenceType : int {
    kNmeaUnknownSentence = 0,
    kNmeaGgaSentence = kNmeaGpgga,
    kNmeaGsaSentence = kNmeaGpgsa,
    kNmeaGsvSentence = kNmeaGpgsv,
    kNmeaRmcSentence = kNmeaGprmc,
    kNmeaVtgSentence = kNmeaGpvtg,
};

// Satellite PRNs one GPGSA lists, and satellites one GPGSV message carries.
constexpr int kNmeaGsaSatellites = 12;
constexpr int kNmeaGsvSatellitesPerMessage = 4;

struct GgaSentence {
    NmeaTime utc;  // time of day only
    double latitude;
    char ns;
    double longitude;
    char ew;
    int32_t quality;
    int32_t inUse;
    double hdop;
    double elevation;
    char elevationUnit;
    double geoidSeparation;
    char geoidUnit;
    double differentialAge;
    int32_t differentialStation;
    bool timeKnown;  // false: a receiver without a fix left the time empty
};

struct GsaSentence {
    char mode;
    int32_t fixType;
    int32_t satellites[kNmeaGsaSatellites];
    double pdop;
    double hdop;
    double vdop;
};

struct GsvSentence {
    int32_t messageCount;
    int32_t messageNumber;
    int32_t inView;
    SatelliteInfo sat[kNmeaGsvSatellitesPerMessage];
};

struct RmcSentence {
    NmeaTime utc;
    char status;
    double latitude;
    char ns;
    double longitude;
    char ew;
    double speedKnots;
    double trackAngle;
    double magneticVariation;
    char magneticVariationEw;
    char mode;
    bool timeKnown;  // false: a void sentence without time
    bool dateKnown;  // false: a void sentence without date
};

struct VtgSentence {
    double trueTrack;
    char trueTrackUnit;  // 'T'
    double magneticTrack;
    char magneticTrackUnit;  // 'M'
    double speedKnots;
    char speedKnotsUnit;  // 'N'
    double speedKmh;
    char speedKmhUnit;  // 'K'
};

// The type named by the five characters after a sentence's start character (at least five must follow):
// a known talker and a known sentence formatter.
NmeaSentenceType NmeaSentenceTypeOf(const char* name);

// Reads the time of day "hhmmss", "hhmmss.f", "hhmmss.ff" or "hhmmss.fff" into hour, minute, second and
// hundredths; 0 on success, -1 (with "Parse of time error (format error)!") otherwise.
int NmeaParseTime(const char* text, int length, NmeaTime* time);

// Scans one sentence (from its '$' to its line end) into the zeroed record of its type; 0 when the
// sentence is accepted, -1 otherwise (the reason goes to the error hook). Without a fix a GGA (quality 0)
// may leave its time empty, and a void RMC its time and date.
int NmeaScanSentence(NmeaSentenceType type, const char* text, int length, void* record);

// Folds an accepted sentence's record into the fix; later sentences overwrite earlier values.
void NmeaFoldSentence(NmeaSentenceType type, const void* record, GpsInfo* info);

// Reports an error text to NmeaErrorHook when one is set.
void NmeaReportError(const char* text);

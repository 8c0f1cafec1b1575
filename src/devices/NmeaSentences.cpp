#include "devices/NmeaSentences.h"

#include "devices/NmeaParser.h"
#include "devices/NmeaScan.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Knots to km/h.
constexpr double kKmhPerKnot = 1.852;

// Time-of-day and date fields longer than this are no time or date a receiver sends; the buffer bounds the
// scan.
constexpr size_t kTimeFieldBytes = 16;

// A date field "ddmmyy".
constexpr int kDateFieldChars = 6;

// The fields of a sentence start after '$' and its five name characters; the name was checked before.
constexpr int kSentenceNameEnd = 6;

// GPGGA fix quality 0: the receiver has no fix.
constexpr int32_t kNoFixQuality = 0;

// Two-digit years below this belong to the 21st century (00-89 are 2000-2089, 90-99 are 1990-1999).
constexpr int kFirstTwentiethCenturyYear = 90;

// The satellites a GPGSV message must carry: four, or fewer in the last message of the set.
// Computed in 64 bits: both counts come straight from the receiver and may be any 32-bit value.
int SatellitesInGsvMessage(int32_t inView, int32_t messageNumber)
{
    const int64_t left = int64_t{inView} - int64_t{kNmeaGsvSatellitesPerMessage} * (int64_t{messageNumber} - 1);
    return static_cast<int>(std::max<int64_t>(std::min<int64_t>(kNmeaGsvSatellitesPerMessage, left), -1));
}

// Hundredths of a second from the digits after the decimal point: ".5" is 50, ".97" 97, ".972" 97.
int32_t HundredthsFromFraction(const char* digits, int count)
{
    int32_t hundredths = 0;
    int read = 0;
    for (; read < count && read < 2 && digits[read] >= '0' && digits[read] <= '9'; ++read)
        hundredths = hundredths * 10 + (digits[read] - '0');
    return read == 1 ? hundredths * 10 : hundredths;
}

double Signed(double value, char hemisphere, char positive)
{
    return hemisphere == positive ? value : -value;
}

// Whether the comma-separated field at fieldIndex of a sentence's fields (text starts at the comma before
// field 1, the fields end at '*') holds anything.
bool FieldHasText(const char* text, int length, int fieldIndex)
{
    int field = 0;
    for (int pos = 0; pos < length && text[pos] != '*'; ++pos) {
        if (text[pos] == ',')
            ++field;
        else if (field == fieldIndex)
            return true;
        else if (field > fieldIndex)
            return false;
    }
    return false;
}

// A coordinate takes its sign from its hemisphere letter alone. A coordinate sent without one of its two
// letters has no known sign: stored as south or west it would be a position the receiver never gave. An
// empty coordinate (no fix) needs no letter.
bool HemisphereKnown(const char* text, int length, int coordinateField, char hemisphere, char positive,
                     char negative)
{
    return !FieldHasText(text, length, coordinateField) || hemisphere == positive || hemisphere == negative;
}

// The fields of the position in a GGA and in an RMC (field 1 is the time).
constexpr int kGgaLatitudeField = 2;
constexpr int kGgaLongitudeField = 4;
constexpr int kRmcLatitudeField = 3;
constexpr int kRmcLongitudeField = 5;

bool PositionSignKnown(const char* text, int length, int latitudeField, char ns, int longitudeField, char ew)
{
    return HemisphereKnown(text, length, latitudeField, ns, 'N', 'S') &&
           HemisphereKnown(text, length, longitudeField, ew, 'E', 'W');
}

// A receiver without a fix leaves the time empty (GPGGA quality 0, void GPRMC): the sentence still says
// "no fix" and is accepted; the fix then keeps the time it had. A sentence that claims a fix needs its time.
int ParseTimeField(const char* timeText, bool mayBeEmpty, NmeaTime* time, bool* timeKnown)
{
    *timeKnown = false;
    if (timeText[0] == '\0' && mayBeEmpty)
        return 0;
    if (NmeaParseTime(timeText, static_cast<int>(std::strlen(timeText)), time) != 0)
        return -1;
    *timeKnown = true;
    return 0;
}

// "ddmmyy" into day, month 0-11 and years since 1900. A void GPRMC may leave the date empty.
int ParseDateField(const char* dateText, bool mayBeEmpty, NmeaTime* date, bool* dateKnown)
{
    *dateKnown = false;
    const int length = static_cast<int>(std::strlen(dateText));
    if (length == 0 && mayBeEmpty)
        return 0;
    if (length != kDateFieldChars ||
        NmeaScan(dateText, length, "%2d%2d%2d", &date->day, &date->month, &date->year) != 3)
        return -1;
    if (date->year < kFirstTwentiethCenturyYear)
        date->year += 100;
    date->month -= 1;
    *dateKnown = true;
    return 0;
}

int ScanGga(const char* text, int length, GgaSentence* gga)
{
    char timeText[kTimeFieldBytes] = {};
    const int count = NmeaScan(text, length, ",%s,%f,%C,%f,%C,%d,%d,%f,%f,%C,%f,%C,%f,%d*", timeText,
                               sizeof timeText, &gga->latitude, &gga->ns, &gga->longitude, &gga->ew, &gga->quality,
                               &gga->inUse, &gga->hdop, &gga->elevation, &gga->elevationUnit, &gga->geoidSeparation,
                               &gga->geoidUnit, &gga->differentialAge, &gga->differentialStation);
    if (count != 14) {
        NmeaReportError("GPGGA parse error!");
        return -1;
    }
    if (ParseTimeField(timeText, gga->quality == kNoFixQuality, &gga->utc, &gga->timeKnown) != 0) {
        NmeaReportError("GPGGA time parse error!");
        return -1;
    }
    if (!PositionSignKnown(text, length, kGgaLatitudeField, gga->ns, kGgaLongitudeField, gga->ew)) {
        NmeaReportError("GPGGA parse error (hemisphere missing)!");
        return -1;
    }
    return 0;
}

int ScanGsa(const char* text, int length, GsaSentence* gsa)
{
    int32_t* prn = gsa->satellites;
    const int count = NmeaScan(text, length, ",%C,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%f,%f,%f*", &gsa->mode,
                               &gsa->fixType, &prn[0], &prn[1], &prn[2], &prn[3], &prn[4], &prn[5], &prn[6], &prn[7],
                               &prn[8], &prn[9], &prn[10], &prn[11], &gsa->pdop, &gsa->hdop, &gsa->vdop);
    if (count != 17) {
        NmeaReportError("GPGSA parse error!");
        return -1;
    }
    return 0;
}

int ScanGsv(const char* text, int length, GsvSentence* gsv)
{
    SatelliteInfo* sat = gsv->sat;
    const int count = NmeaScan(
        text, length, ",%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d*", &gsv->messageCount,
        &gsv->messageNumber, &gsv->inView, &sat[0].id, &sat[0].elevation, &sat[0].azimuth, &sat[0].signal, &sat[1].id,
        &sat[1].elevation, &sat[1].azimuth, &sat[1].signal, &sat[2].id, &sat[2].elevation, &sat[2].azimuth,
        &sat[2].signal, &sat[3].id, &sat[3].elevation, &sat[3].azimuth, &sat[3].signal);
    // The three counts always have to be there: a sentence cut after them would otherwise pass as a
    // message without satellites and overwrite the satellites in view.
    const int satellites = std::max(0, SatellitesInGsvMessage(gsv->inView, gsv->messageNumber));
    if (count < satellites * 4 + 3 || count > 19) {
        NmeaReportError("GPGSV parse error!");
        return -1;
    }
    return 0;
}

int ScanRmc(const char* text, int length, RmcSentence* rmc)
{
    char timeText[kTimeFieldBytes] = {};
    char dateText[kTimeFieldBytes] = {};
    const int count = NmeaScan(text, length, ",%s,%C,%f,%C,%f,%C,%f,%f,%s,%f,%C,%C*", timeText, sizeof timeText,
                               &rmc->status, &rmc->latitude, &rmc->ns, &rmc->longitude, &rmc->ew, &rmc->speedKnots,
                               &rmc->trackAngle, dateText, sizeof dateText, &rmc->magneticVariation,
                               &rmc->magneticVariationEw, &rmc->mode);
    // Older receivers send no mode letter. A void sentence may come without time and date.
    const bool isVoid = rmc->status == 'V';
    if ((count != 11 && count != 12) || ParseDateField(dateText, isVoid, &rmc->utc, &rmc->dateKnown) != 0) {
        NmeaReportError("GPRMC parse error!");
        return -1;
    }
    if (ParseTimeField(timeText, isVoid, &rmc->utc, &rmc->timeKnown) != 0) {
        NmeaReportError("GPRMC time parse error!");
        return -1;
    }
    if (!PositionSignKnown(text, length, kRmcLatitudeField, rmc->ns, kRmcLongitudeField, rmc->ew)) {
        NmeaReportError("GPRMC parse error (hemisphere missing)!");
        return -1;
    }
    return 0;
}

int ScanVtg(const char* text, int length, VtgSentence* vtg)
{
    const int count =
        NmeaScan(text, length, ",%f,%C,%f,%C,%f,%C,%f,%C*", &vtg->trueTrack, &vtg->trueTrackUnit,
                 &vtg->magneticTrack, &vtg->magneticTrackUnit, &vtg->speedKnots, &vtg->speedKnotsUnit,
                 &vtg->speedKmh, &vtg->speedKmhUnit);
    if (count != 8) {
        NmeaReportError("GPVTG parse error!");
        return -1;
    }
    if (vtg->trueTrackUnit != 'T' || vtg->magneticTrackUnit != 'M' || vtg->speedKnotsUnit != 'N' ||
        vtg->speedKmhUnit != 'K') {
        NmeaReportError("GPVTG parse error (format error)!");
        return -1;
    }
    return 0;
}

void FoldTimeOfDay(const NmeaTime& time, GpsInfo* info)
{
    info->utc.hour = time.hour;
    info->utc.minute = time.minute;
    info->utc.second = time.second;
    info->utc.hundredth = time.hundredth;
}

void FoldGga(const GgaSentence& gga, GpsInfo* info)
{
    if (gga.timeKnown)
        FoldTimeOfDay(gga.utc, info);
    info->quality = gga.quality;
    info->hdop = gga.hdop;
    info->elevation = gga.elevation;
    info->latitude = Signed(gga.latitude, gga.ns, 'N');
    info->longitude = Signed(gga.longitude, gga.ew, 'E');
    info->mask |= kNmeaGpgga;
}

void FoldGsa(const GsaSentence& gsa, GpsInfo* info)
{
    info->fixType = gsa.fixType;
    info->pdop = gsa.pdop;
    info->hdop = gsa.hdop;
    info->vdop = gsa.vdop;
    // A GPGSV may report more satellites in view than the record keeps: only the kept ones can be marked.
    const int known = std::min<int>(info->inView, kNmeaMaxSatellites);
    int matches = 0;
    for (const int32_t prn : gsa.satellites) {
        if (prn == 0)
            continue;
        for (int i = 0; i < known; ++i) {
            if (info->sat[i].id == prn) {
                info->sat[i].inUse = 1;
                ++matches;
            }
        }
    }
    info->inUse = matches;
    info->mask |= kNmeaGpgsa;
}

void FoldGsv(const GsvSentence& gsv, GpsInfo* info)
{
    constexpr int kMaxMessages = kNmeaMaxSatellites / kNmeaGsvSatellitesPerMessage;
    if (gsv.messageNumber > gsv.messageCount || gsv.messageNumber > kMaxMessages)
        return;
    const int messageNumber = std::max(1, gsv.messageNumber);
    info->inView = gsv.inView;
    const int satellites = SatellitesInGsvMessage(gsv.inView, messageNumber);
    for (int j = 0; j < satellites; ++j) {
        SatelliteInfo& target = info->sat[(messageNumber - 1) * kNmeaGsvSatellitesPerMessage + j];
        target.id = gsv.sat[j].id;
        target.elevation = gsv.sat[j].elevation;
        target.azimuth = gsv.sat[j].azimuth;
        target.signal = gsv.sat[j].signal;
    }
    info->mask |= kNmeaGpgsv;
}

void FoldRmc(const RmcSentence& rmc, GpsInfo* info)
{
    // GPRMC carries no fix quality of its own; its status stands in for one.
    if (rmc.status == 'A') {
        if (info->quality == 0)
            info->quality = 2;
        if (info->fixType == 1)
            info->fixType = 2;
    } else if (rmc.status == 'V') {
        info->quality = 0;
        info->fixType = 1;
    }
    if (rmc.dateKnown) {
        info->utc.year = rmc.utc.year;
        info->utc.month = rmc.utc.month;
        info->utc.day = rmc.utc.day;
    }
    if (rmc.timeKnown)
        FoldTimeOfDay(rmc.utc, info);
    info->latitude = Signed(rmc.latitude, rmc.ns, 'N');
    info->longitude = Signed(rmc.longitude, rmc.ew, 'E');
    info->speed = rmc.speedKnots * kKmhPerKnot;
    info->direction = rmc.trackAngle;
    info->mask |= kNmeaGprmc;
}

void FoldVtg(const VtgSentence& vtg, GpsInfo* info)
{
    info->direction = vtg.trueTrack;
    info->declination = vtg.magneticTrack;
    info->speed = vtg.speedKmh;
    info->mask |= kNmeaGpvtg;
}

}  // namespace

NmeaSentenceType NmeaSentenceTypeOf(const char* name)
{
    // Receivers with several satellite systems name the combined solution GN and each system's own
    // sentences GL (GLONASS), GA (Galileo), GB or BD (BeiDou); the fields are the same as GP's.
    static const char* const kTalkers[] = {"GP", "GN", "GL", "GA", "GB", "BD"};
    static const struct {
        const char* formatter;
        NmeaSentenceType type;
    } kKnownSentences[] = {
        {"GGA", kNmeaGgaSentence}, {"GSA", kNmeaGsaSentence}, {"GSV", kNmeaGsvSentence},
        {"RMC", kNmeaRmcSentence}, {"VTG", kNmeaVtgSentence},
    };
    const bool knownTalker = std::any_of(std::begin(kTalkers), std::end(kTalkers),
                                         [&](const char* talker) { return std::memcmp(name, talker, 2) == 0; });
    if (!knownTalker)
        return kNmeaUnknownSentence;
    for (const auto& known : kKnownSentences) {
        if (std::memcmp(name + 2, known.formatter, 3) == 0)
            return known.type;
    }
    return kNmeaUnknownSentence;
}

int NmeaParseTime(const char* text, int length, NmeaTime* time)
{
    if (length == 6) {
        if (NmeaScan(text, length, "%2d%2d%2d", &time->hour, &time->minute, &time->second) == 3)
            return 0;
        return -1;
    }
    if (length >= 8 && length <= 10) {
        int32_t fraction = 0;
        if (NmeaScan(text, length, "%2d%2d%2d.%d", &time->hour, &time->minute, &time->second, &fraction) != 4)
            return -1;
        // The digits after the point are a fraction of a second, not a count of hundredths.
        time->hundredth = HundredthsFromFraction(text + 7, length - 7);
        return 0;
    }
    NmeaReportError("Parse of time error (format error)!");
    return -1;
}

int NmeaScanSentence(NmeaSentenceType type, const char* sentence, int sentenceLength, void* record)
{
    if (sentenceLength < kSentenceNameEnd)
        return -1;
    // The talker and type of the name were read by NmeaSentenceTypeOf; the formats start at the fields.
    const char* text = sentence + kSentenceNameEnd;
    const int length = sentenceLength - kSentenceNameEnd;
    switch (type) {
    case kNmeaGgaSentence:
        return ScanGga(text, length, static_cast<GgaSentence*>(record));
    case kNmeaGsaSentence:
        return ScanGsa(text, length, static_cast<GsaSentence*>(record));
    case kNmeaGsvSentence:
        return ScanGsv(text, length, static_cast<GsvSentence*>(record));
    case kNmeaRmcSentence:
        return ScanRmc(text, length, static_cast<RmcSentence*>(record));
    case kNmeaVtgSentence:
        return ScanVtg(text, length, static_cast<VtgSentence*>(record));
    default:
        return -1;
    }
}

void NmeaFoldSentence(NmeaSentenceType type, const void* record, GpsInfo* info)
{
    switch (type) {
    case kNmeaGgaSentence:
        FoldGga(*static_cast<const GgaSentence*>(record), info);
        break;
    case kNmeaGsaSentence:
        FoldGsa(*static_cast<const GsaSentence*>(record), info);
        break;
    case kNmeaGsvSentence:
        FoldGsv(*static_cast<const GsvSentence*>(record), info);
        break;
    case kNmeaRmcSentence:
        FoldRmc(*static_cast<const RmcSentence*>(record), info);
        break;
    case kNmeaVtgSentence:
        FoldVtg(*static_cast<const VtgSentence*>(record), info);
        break;
    default:
        break;
    }
}

void NmeaReportError(const char* text)
{
    if (NmeaErrorHook != nullptr)
        NmeaErrorHook(text, static_cast<int>(std::strlen(text)));
}

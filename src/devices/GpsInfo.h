// The GPS fix record that the NMEA parser folds sentences into, and the time and satellite records it
// holds. Plain data, zeroed by the caller: the GPS reader clears one record per received line.
// Coordinates stay in the receiver's ddmm.mmmm form; the processing chain converts them to degrees.
#pragma once

#include <cstdint>

// A calendar time as the receiver reports it (the fields of struct tm plus hundredths of a second).
struct NmeaTime {
    int32_t year;       // years since 1900
    int32_t month;      // 0-11
    int32_t day;        // day of the month, 1-31
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t hundredth;  // hundredths of a second
};

struct SatelliteInfo {
    int32_t id;         // PRN
    int32_t inUse;      // 1 when the receiver uses it in the solution
    int32_t elevation;  // degrees
    int32_t azimuth;    // degrees
    int32_t signal;     // SNR, dB
};

// Bits of GpsInfo::mask: which sentences were folded since the record was cleared. The names say GP, but
// every talker's sentence of the type sets the bit (a GNGGA sets kNmeaGpgga).
enum NmeaSentenceMask : int32_t {
    kNmeaGpgga = 1,
    kNmeaGpgsa = 2,
    kNmeaGpgsv = 4,
    kNmeaGprmc = 8,
    kNmeaGpvtg = 16,
};

// Satellites one fix can describe: three GPGSV messages of four satellites each.
constexpr int kNmeaMaxSatellites = 12;

struct GpsInfo {
    int32_t mask;
    NmeaTime utc;
    int32_t quality;  // GPGGA fix quality: 0 invalid, 1 GPS fix, 2 differential, ... as sent
    int32_t fixType;  // GPGSA fix type: 1 none, 2 2D, 3 3D
    double pdop;
    double hdop;
    double vdop;
    double latitude;     // ddmm.mmmm, negative for south
    double longitude;    // dddmm.mmmm, negative for west
    double elevation;    // metres above mean sea level
    double speed;        // km/h
    double direction;    // track angle, degrees true
    double declination;  // degrees, from the GPVTG magnetic track
    int32_t inUse;
    int32_t inView;
    SatelliteInfo sat[kNmeaMaxSatellites];
};

// The trolley's signal catalogue: 70 signals defined in code, each with its source channel, its types and
// where its raw data and its value lie in the combined step record. The model runs it twice, for the
// distance domain and with the prefix "pm" for point measurement; both passes add the handlers in the
// same order, so the twins pair by position. cfg_zav.xml refines these signals and cannot add one.
//
// The byte positions are the layout of the step record and are authoritative as written: the right/left
// pairs follow no common rule.

#include "TVKDataModel.h"

#include "model/AggregationKind.h"
#include "model/Signal.h"

#include "core/DataTypeInfo.h"

#include <memory>

namespace {

// Shapes of a signal's value, as the GUI link names them.
enum SignalShape : int32_t { kYValue = 0, kYArray = 1, kXYArray = 3, kXYZValue = 4 };

// One signal as the table defines it. The rows are filled by position, so the member order has to
// match the column order; swapping two neighbouring integers would still compile. Both passes of
// InitSignals read the same rows, and only the symbol differs between them.
struct CatalogueRow {
    // Identifies the signal once the prefix is in front: "VK" becomes "pmVK" in the point
    // measurement pass.
    const char* symbol;
    // A display text that is not unique: PowerWearingRight and PowerWearingRightLowResolution
    // carry the same one, so signals cannot be looked up by it.
    const char* name;
    // Empty where the code gives no unit, as for PowerGauge; ln and km have "m" and speed has
    // "m/s".
    const char* unit;
    // Device and source are empty together, for signals with no input channel of their own. Those
    // rows also have channel 0, no calibration and a raw size of 0.
    const char* device;
    const char* source;
    // Counts within a device and source, so 0 occurs under "ad", "irc" and "dig" of BRX01 alike.
    // It need not be unique even there: LaserOffRight, LaserOffLeft and SamplingStop all use "dig"
    // channel 0.
    int32_t channelNumber;
    // Describes the value, not the raw data: pPlinthSideRight has 2 raw bytes but an 8-byte F64
    // value.
    int32_t valueType;
    int32_t aggregation;
    // Set to 1 for lnr and lnl and 0 in the other rows.
    int16_t zero;
    // True only in rows that name a device, though not in all of them: GPSIndex, the GPS01 rows,
    // the status words and the raw profiles have false.
    bool calibrate;
    // Has to agree with valueSize: a kXYZValue of F64 takes 3 * 8 = 24 bytes, and the kXYArray
    // PowerProfileRight takes 24576, twice the 12288 of the kYArray PowerWearingRight.
    int32_t shape;
    // An offset of 0 does not mean that there is no raw data, since pPlinthSideLeft really starts
    // at byte 0. A raw size of 0 is what marks a signal without any.
    int32_t rawOffset;
    // Where raw offset and size equal those of the value, as in the GPS01, VNX01 and VNX02 rows,
    // both name the same bytes. The BRX01 rows keep them apart, so the raw reading there remains
    // beside the value.
    int32_t rawSize;
    // Offsets need not be aligned: GPSCnt takes 4 bytes at 6233, which puts the 8-byte GPSLat at
    // 6237. Code that reaches such a value by offset has to copy its bytes instead of
    // dereferencing a typed pointer.
    int32_t valueOffset;
    // From 6600 on the values lie end to end: 6600 + 24576 = 31176, where
    // PowerProfileLeftLowResolution starts. Enlarging one therefore runs into its neighbour. The
    // last, DbgResCnt, ends at 92746, and the event index list begins at 92800 - 48 = 92752, so
    // only 6 bytes lie between them.
    int32_t valueSize;
};

// Short names that keep a table row on one line. They stand above the table because its
// initialiser uses them.
const int32_t F64 = VALUE_FLOAT64;
// Used with a size of 1, by GPSQuality and the three "dig" signals.
const int32_t I8 = VALUE_INT8;
// The raw profiles use it as arrays, 3072 / 2 = 1536 elements each; DbgResCnt is a single value of
// 2 bytes.
const int32_t I16 = VALUE_INT16;
const int32_t I32 = VALUE_INT32;
const int32_t I64 = VALUE_INT64;
// Also given to signals without raw data, so this entry does not show that a channel is being
// averaged.
const int32_t AVG = AGGREGATION_AVG;
// Used by lnr, lnl, the profile indexes, the status words and DbgResCnt.
const int32_t MAX = AGGREGATION_MAX;
// In capitals this is an ordinary identifier; lower-case "or" is an operator in C++ and could not
// be used as a name.
const int32_t OR = AGGREGATION_OR;
// Used only by pPowerProfileRight and pPowerProfileLeft, the two raw I16 arrays.
const int32_t VNX = AGGREGATION_VNX;

// clang-format off
const CatalogueRow kCatalogue[CTVKDataModel::kCatalogueSignalCount] = {
    {"pPlinthSideRight", "Snimac strany pojizdeneho pasu vpravo", "", "BRX01", "ad", 0, F64, AVG, 0, true, kYValue, 2, 2, 6272, 8},
    {"PlinthGapRight", "Vzdalenost hran Power a Plinth vpravo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6464, 8},
    {"pPlinthSideLeft", "Snimac strany pojizdeneho pasu vlevo", "", "BRX01", "ad", 1, F64, AVG, 0, true, kYValue, 0, 2, 6264, 8},
    {"PlinthGapLeft", "Vzdalenost hran Power a Plinth vlevo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6456, 8},
    {"pPlinthTopFront", "Snimac vysky pojizdeneho pasu vpravo vpredu", "", "BRX01", "ad", 5, F64, AVG, 0, true, kYValue, 4, 2, 6280, 8},
    {"pPlinthTopMiddle", "Snimac vysky pojizdeneho pasu vpravo uprostred", "", "BRX01", "ad", 7, F64, AVG, 0, true, kYValue, 6, 2, 6288, 8},
    {"pPlinthTopRear", "Snimac vysky pojizdeneho pasu vpravo vzadu", "", "BRX01", "ad", 8, F64, AVG, 0, true, kYValue, 8, 2, 6296, 8},
    {"pPlinthTopLeft", "Snimac vysky pojizdeneho pasu vlevo", "", "BRX01", "ad", 9, F64, AVG, 0, true, kYValue, 10, 2, 6304, 8},
    {"VK", "Vyska vlevo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6560, 8},
    {"speed", "Snimac rychlosti ze Sampling a irc pulsu", "m/s", "BRX01", "ad", 6, F64, AVG, 0, true, kYValue, 12, 2, 6312, 8},
    {"pGuideGrooveSide", "Snimac polohy vodiciho zlabku vpravo", "", "BRX01", "ad", 2, F64, AVG, 0, true, kYValue, 14, 2, 6320, 8},
    {"pGuideGrooveWidth", "Snimac sirky vodiciho zlabku", "", "BRX01", "ad", 4, F64, AVG, 0, true, kYValue, 16, 2, 6328, 8},
    {"GuideGrooveRight", "Vzdalenost vodiciho zlabku vpravo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6480, 8},
    {"GuideGrooveLeft", "Vzdalenost vodiciho zlabku vlevo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6488, 8},
    {"pGuideGrooveTop", "Snimac vysky vodiciho zlabku", "", "BRX01", "ad", 3, F64, AVG, 0, true, kYValue, 18, 2, 6336, 8},
    {"pPowerAlignmentMiddle", "Snimac smeru napajeci kolejnice vpravo uprostred", "", "BRX01", "ad", 10, F64, AVG, 0, true, kYValue, 22, 2, 6360, 8},
    {"PowerAlignmentMiddle", "Snimac smeru napajeci kolejnice vpravo uprostred s blokovanim", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6368, 8},
    {"pPowerAlignmentFront", "Snimac smeru napajeci kolejnice vpravo vpredu", "", "BRX01", "ad", 14, F64, AVG, 0, true, kYValue, 24, 2, 6376, 8},
    {"PowerAlignmentFront", "Snimac smeru napajeci kolejnice vpravo vpredu s blokovanim", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6384, 8},
    {"pPowerAlignmentRear", "Snimac smeru napajeci kolejnice vpravo vzadu", "", "BRX01", "ad", 15, F64, AVG, 0, true, kYValue, 26, 2, 6392, 8},
    {"PowerAlignmentRear", "Snimac smeru napajeci kolejnice vpravo vzadu s blokovanim", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6400, 8},
    {"pPowerGaugeLeft", "Snimac rozchodu napajeci kolejnice vlevo", "", "BRX01", "ad", 11, F64, AVG, 0, true, kYValue, 20, 2, 6344, 8},
    {"PowerGaugeLeft", "Snimac rozchodu napajeci kolejnice vlevo s blokovanim", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6352, 8},
    {"PowerGauge", "Rozchod napajecich kolejnic", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6496, 8},
    {"PowerTopRight", "Vyska napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6408, 8},
    {"PowerTopLeft", "Vyska napajeci kolejnice vlevo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6416, 8},
    {"PowerSideRight", "Poloha stredu napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6424, 8},
    {"PowerSideLeft", "Poloha stredu napajeci kolejnice vlevo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6432, 8},
    {"PowerInclinationRight", "Sklon napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6448, 8},
    {"PowerInclinationLeft", "Sklon napajeci kolejnice vlevo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6440, 8},
    {"PowerWearingMaxRight", "Maximum ojeti napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 92712, 8},
    {"PowerWearingMaxPointRight", "Bod s maximem a polohou ojeti napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kXYZValue, 0, 0, 92720, 24},
    {"PowerWearingMaxLeft", "Maximum ojeti napajeci kolejnice vlevo", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 49640, 8},
    {"PowerWearingMaxPointLeft", "Bod s maximem a polohou ojeti napajeci kolejnice vlevo", "", "", "", 0, F64, AVG, 0, false, kXYZValue, 0, 0, 49648, 24},
    {"pCantZX", "Snimac podelneho naklonu (rovina ZX)", "", "BRX01", "ad", 12, F64, AVG, 0, true, kYValue, 28, 2, 6504, 8},
    {"pCantZY", "Snimac pricneho prevyseni (rovina ZY)", "", "BRX01", "ad", 13, F64, AVG, 0, true, kYValue, 30, 2, 6512, 8},
    {"PlinthCant", "Pricne prevyseni", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6472, 8},
    {"lnr", "Draha prava", "", "BRX01", "irc", 0, F64, MAX, 1, true, kYValue, 32, 8, 6528, 8},
    {"lnl", "Draha leva", "", "BRX01", "irc", 1, F64, MAX, 1, true, kYValue, 40, 8, 6520, 8},
    {"ln", "Draha v ose koleje", "m", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6536, 8},
    {"km", "Kilometraz", "m", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6544, 8},
    {"GPSIndex", "Synchronizacni pulsy GPS", "", "BRX01", "irc", 12, I64, AVG, 0, false, kYValue, 48, 8, 6568, 8},
    {"GPSQuality", "GPS Fix Quality", "", "GPS01", "gps", 0, I8, AVG, 0, false, kYValue, 6232, 1, 6232, 1},
    {"GPSCnt", "GPS Fix Cnt", "GPS citac zprav", "GPS01", "gps", 1, I32, AVG, 0, false, kYValue, 6233, 4, 6233, 4},
    {"GPSLat", "GPS Latitude", "", "GPS01", "gps", 2, I64, AVG, 0, false, kYValue, 6237, 8, 6237, 8},
    {"GPSLon", "GPS Longitude", "", "GPS01", "gps", 3, I64, AVG, 0, false, kYValue, 6245, 8, 6245, 8},
    {"GPSAlt", "GPS Altitude", "", "GPS01", "gps", 4, I64, AVG, 0, false, kYValue, 6253, 8, 6253, 8},
    {"Latitude", "Latitude interpolovana", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6576, 8},
    {"Longitude", "Longitude interpolovana", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6584, 8},
    {"Altitude", "Altitude interpolovana", "", "", "", 0, F64, AVG, 0, false, kYValue, 0, 0, 6592, 8},
    {"IndexRight", "Synchronizacni irc profilomeru 01 vpravo", "", "VNX01", "irc", 0, I64, MAX, 0, true, kYValue, 6220, 8, 6220, 8},
    {"StatusRight", "Status profilomeru 01 vpravo", "", "VNX01", "stat", 0, I32, MAX, 0, false, kYValue, 6228, 4, 6228, 4},
    {"pPowerProfileRight", "Snimac profilu  napajeci kolejnice vpravo", "", "VNX01", "prf", 0, I16, VNX, 0, false, kYArray, 3148, 3072, 3148, 3072},
    {"PowerProfileRight", "Profil napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kXYArray, 0, 0, 49672, 24576},
    {"PowerProfileRightLowResolution", "Profil napajeci kolejnice vpravo hrube", "", "", "", 0, F64, AVG, 0, false, kXYArray, 0, 0, 74248, 4096},
    {"RefPowerProfileRight", "Referencni profil napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kXYArray, 0, 0, 78344, 32},
    {"PowerWearingRight", "Ojeti napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kYArray, 0, 0, 78376, 12288},
    {"PowerWearingRightLowResolution", "Ojeti napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kYArray, 0, 0, 90664, 2048},
    {"IndexLeft", "Synchronizacni irc profilomeru 01 vpravo", "", "VNX02", "irc", 0, I64, MAX, 0, true, kYValue, 3136, 8, 3136, 8},
    {"StatusLeft", "Status profilomeru 01 vpravo", "", "VNX02", "stat", 0, I32, MAX, 0, false, kYValue, 3144, 4, 3144, 4},
    {"pPowerProfileLeft", "Snimac profilu  napajeci kolejnice vpravo", "", "VNX02", "prf", 0, I16, VNX, 0, false, kYArray, 64, 3072, 64, 3072},
    {"PowerProfileLeft", "Profil napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kXYArray, 0, 0, 6600, 24576},
    {"PowerProfileLeftLowResolution", "Profil napajeci kolejnice vpravo hrube", "", "", "", 0, F64, AVG, 0, false, kXYArray, 0, 0, 31176, 4096},
    {"RefPowerProfileLeft", "Referencni profil napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kXYArray, 0, 0, 35272, 32},
    {"PowerWearingLeft", "Ojeti napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kYArray, 0, 0, 35304, 12288},
    {"PowerWearingLeftLowResolution", "Ojeti napajeci kolejnice vpravo", "", "", "", 0, F64, AVG, 0, false, kYArray, 0, 0, 47592, 2048},
    {"LaserOffRight", "Blokovani praveho laseru", "", "BRX01", "dig", 0, I8, OR, 0, true, kYValue, 56, 1, 6554, 1},
    {"LaserOffLeft", "Blokovani leveho laseru", "", "BRX01", "dig", 0, I8, OR, 0, true, kYValue, 56, 1, 6553, 1},
    {"SamplingStop", "Ukonceni mereni z pultu", "", "BRX01", "dig", 0, I8, OR, 0, true, kYValue, 56, 1, 6555, 1},
    {"DbgResCnt", "Debug Resampler Domain Data Count", "", "", "", 0, I16, MAX, 0, false, kYValue, 0, 0, 92744, 2},
};
// clang-format on

}  // namespace

// Builds a signal with its data handler for each table row, enters the handler in the given layout
// and hands the signal to the model's collection. The byte offsets do not depend on the prefix, so
// both passes describe the same record layout.
void CTVKDataModel::InitSignals(CDataVectorInfo& info, const std::string& prefix)
{
    // Table order is the order in which handlers reach the layout, and the twins pair by that
    // position, so a row must not be skipped for one prefix only. The array's declared size sets
    // the number of passes: if it exceeded the rows written, the remaining ones would hold null
    // pointers and the string addition below would be undefined.
    for (const CatalogueRow& row : kCatalogue) {
        const std::string symbol = prefix + row.symbol;
        // Holds the signal until the collection has it, so an exception in any step before the
        // release destroys it.
        auto signal = std::make_unique<CSignal>();
        // The prefixed symbol is passed twice, while the row's name goes in without the prefix, so
        // twins show the same name. The signal also receives the addresses of the model's own
        // device and channel collections.
        signal->Init(row.device, row.source, "", symbol, symbol, row.name, row.unit, row.channelNumber,
                     row.valueType, row.aggregation, 0, row.zero, row.calibrate, &Devices, &Channels, row.shape);
        // Raw position first, then value position. It runs before the handler is put into the
        // layout, so the layout gets one that already has its offsets and sizes.
        signal->InitDataHandler(row.rawOffset, row.rawSize, row.valueOffset, row.valueSize);
        // A full signal collection is refused before the layout refers to the handler: otherwise the layout
        // would keep the handler of a signal that nobody holds.
        if (Signals.count >= Signals.capacity)
            Signals.Add(signal.get());
        // The handler is obtained from the signal, and the layout goes on referring to it, so the
        // signal has to live as long as the layout uses it.
        info.Add(signal->GetDataHandler());
        Signals.Add(signal.get());
        // Comes after Add has returned: releasing earlier would leak the signal if Add threw, and
        // not releasing would destroy a signal that the collection holds.
        signal.release();
    }
}

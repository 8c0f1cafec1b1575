// The room an event's record keeps for its place follows the names the event is placed under: an event placed
// at its longest values grows its stored form by exactly what LongestGrowth told, whatever those names are.
#include "processing/modules/EventPlacement.h"

#include "model/DataEvent.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>
#include <string>

namespace {

// The longest value text: 17 significant digits, a sign, a point and a three-digit exponent.
const double kLongestValue = -1.2345678901234567e-300;

void FillNote(CDataEvent& event, bool withDistance)
{
    CDataEventContent& content = event.Content();
    content.symbol = "Note";
    content.description = "a note of the operator";
    content.locationUnit = "m";
    if (withDistance)
        content.distanceValue = 12.5;
}

}  // namespace

TEST(EventPlacementTest, AnEventPlacedAtItsLongestGrowsByWhatWasToldUnderAnyNames)
{
    const std::string longName(1000, 'n');
    const std::vector<EventPlacement::S_Names> namings = {
        {"ln", "km", "TVK"},
        {"ln", "km", ""},
        {"pmln", "pmkm", "PointMeasurement"},
        {"ln" + longName, "km" + longName, "TVK" + longName},
    };
    for (const EventPlacement::S_Names& names : namings) {
        for (const bool withDistance : {false, true}) {
            SCOPED_TRACE(names.locationGroup.substr(0, 20) + (withDistance ? " with a distance" : " without"));
            CDataEvent event;
            FillNote(event, withDistance);
            const std::size_t before = event.WriteXml().size();
            const int growth = EventPlacement::LongestGrowth(event, names);

            CDataEvent placed;
            placed.CopyFrom(&event);
            EventPlacement::Place(placed.Content(), names, kLongestValue, kLongestValue,
                                  std::numeric_limits<int>::max());
            placed.Content().distanceValue = kLongestValue;
            EXPECT_EQ(before + static_cast<std::size_t>(growth), placed.WriteXml().size());
        }
    }
}

TEST(EventPlacementTest, TheTrolleysOwnNamesFitTheRoomEveryRecordKeeps)
{
    // The event channel's records keep 128 bytes for the place at the least.
    CDataEvent event;
    FillNote(event, false);
    EXPECT_LT(EventPlacement::LongestGrowth(event, {"ln", "km", "TVK"}), 128);
}

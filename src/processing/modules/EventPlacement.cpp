#include "EventPlacement.h"

#include "core/UnitConverter.h"
#include "model/DataEvent.h"

#include <cmath>
#include <cstddef>

namespace {

// The longest text of a value in the stored form: 17 significant digits with a sign, a point and a
// three-digit exponent ("-1.2345678901234567e-308").
constexpr std::size_t kLongestValueText = 24;
// A sample index is a record's index.
constexpr std::size_t kLongestSampleIndexText = 10;

}  // namespace

namespace EventPlacement {

void Place(CDataEventContent& content, const S_Names& names, double distance, double km, int64_t sampleIndex)
{
    if (std::isnan(content.distanceValue)) {
        content.distanceValue = distance;
        content.distanceSymbol = names.distanceSignal;
    }
    content.locationValue = UnitConverter::ToUnit(content.locationUnit, km);
    content.locationSymbol = names.locationSignal;
    content.locationGroup = names.locationGroup;
    content.sampleIndex = sampleIndex;
    content.sampleIndexGroup = names.locationGroup;
}

int LongestGrowth(const CDataEvent& event, const S_Names& names)
{
    // Placed at 0, each value is written as "0"; the longest texts take the rest.
    CDataEvent placed;
    placed.CopyFrom(&event);
    CDataEventContent& content = placed.Content();
    Place(content, names, 0.0, 0.0, 0);
    content.distanceValue = 0.0;  // a distance the event brings is restamped at a run's start
    const std::size_t longest =
        placed.WriteXml().size() + 2 * (kLongestValueText - 1) + (kLongestSampleIndexText - 1);
    const std::size_t now = event.WriteXml().size();
    return longest > now ? static_cast<int>(longest - now) : 0;
}

}  // namespace EventPlacement

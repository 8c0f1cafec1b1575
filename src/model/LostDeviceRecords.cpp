/*
 * Keeps a loss count and the highest record told for each device, so that overlapping reports from
 * several readers add only what is new.
 */
#include "LostDeviceRecords.h"

#include "DataModel.h"
#include "ZAVNotification.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <algorithm>

void CLostDeviceRecords::Report(CDataModel& model, const std::string& reader, const std::string& device, int first,
                                int last)
{
    Lost& lost = m_lost[device];
    // Cuts off what was already told: after 10 to 20, a report of 15 to 25 adds 21 to 25, five
    // records, and one of 12 to 18 is dropped.
    first = std::max(first, lost.toldUpTo + 1);
    if (last < first)
        return;
    // Must be read before the count grows, as it decides whether the operator is notified.
    const bool firstLoss = lost.count == 0;
    const int records = last - first + 1;
    lost.count += records;
    lost.toldUpTo = last;
    const std::string text =
        Poco::format("%s - %d records of %s [%d - %d] were given to newer samples before they were read: the "
                     "processing fell behind the device (%s lost in this run)",
                     reader, records, device, first, last, std::to_string(lost.count));
    model.GetLogger().warning(text);
    if (firstLoss)
        model.AddNotification(Poco::format("Samples of %s were lost: the processing fell behind the device.", device),
                              kNotificationWarning, "", text);
}

long long CLostDeviceRecords::GetCount(const std::string& device) const
{
    const auto found = m_lost.find(device);
    return found != m_lost.end() ? found->second.count : 0;
}

// What a GUI draws of the SignalData the core sends: one record per absolute index, each the record's values
// as doubles (an array flattened, x before y of a pair) or its event text. A record whose values are all NaN
// and a record the core did not send are the same thing to a GUI, no value; NoValue() says which.
#pragma once

#include "messages/CommonApp.pb.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace realcore {

struct ServedRecord {
    std::vector<double> values;
    std::string text;  // an event

    bool NoValue() const
    {
        if (!text.empty())
            return false;
        for (double value : values)
            if (!std::isnan(value))
                return false;
        return true;
    }
};

// The key of a signal of the main domain TVK, its values as the GUI draws them (not the raw ones).
inline zav::protobuf::SignalKey TrackSignalKey(const std::string& signal)
{
    zav::protobuf::SignalKey key;
    key.set_domain("TVK");
    key.set_signalid(signal);
    key.set_israwdata(false);
    return key;
}

// Index -> record, for one signal.
using ServedRecords = std::map<int64_t, ServedRecord>;

inline void AddServedRecords(const zav::protobuf::SignalData& data, ServedRecords& records)
{
    auto index = static_cast<int64_t>(data.index());
    for (double value : data.yvalues())
        records[index++].values = {value};
    for (const auto& plot : data.yplots())
        records[index++].values.assign(plot.yvalues().begin(), plot.yvalues().end());
    for (const auto& plot : data.xyplots()) {
        ServedRecord& record = records[index++];
        for (const auto& pair : plot.xyvalues()) {
            record.values.push_back(pair.x());
            record.values.push_back(pair.y());
        }
    }
    for (const auto& pair : data.xyvalues())
        records[index++].values = {pair.x(), pair.y()};
    for (const auto& triplet : data.xyzvalues())
        records[index++].values = {triplet.x(), triplet.y(), triplet.z()};
    for (const std::string& text : data.stringdata())
        records[index++].text = text;
}

// Two records say the same: both no value, or equal texts and values (NaN equal to NaN; calibrated values
// computed twice may differ in the last bits).
inline bool SameRecord(const ServedRecord& a, const ServedRecord& b)
{
    if (a.NoValue() || b.NoValue())
        return a.NoValue() && b.NoValue();
    if (a.text != b.text || a.values.size() != b.values.size())
        return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const double x = a.values[i];
        const double y = b.values[i];
        if (std::isnan(x) != std::isnan(y))
            return false;
        if (!std::isnan(x) && std::fabs(x - y) > 1e-9 * std::fmax(1.0, std::fabs(x)))
            return false;
    }
    return true;
}

inline std::string RecordText(const ServedRecord& record)
{
    if (!record.text.empty())
        return record.text;
    if (record.NoValue())
        return "(no value)";
    std::string text;
    for (std::size_t i = 0; i < record.values.size() && i < 4; ++i)
        text += (i > 0 ? " " : "") + std::to_string(record.values[i]);
    return record.values.size() > 4 ? text + " ... (" + std::to_string(record.values.size()) + " values)" : text;
}

}  // namespace realcore

// The device records that the data thread lost in a run because the device thread gave them to newer samples
// before they were read: on a machine too loaded for the data thread to keep up, a device's ring goes round
// under it. Each loss is logged with the run's count for that device, and the operator is told of the first
// one of each device in a run. The data model holds one for the run, into which every resampler that reads a
// device's ring reports (the distance and the point-measurement resampler both read the card's), so that a
// record is counted and told once, whichever reader meets it missing first. Only the data thread reports.
#pragma once

#include <map>
#include <string>

class CDataModel;

class CLostDeviceRecords {
public:
    // A run starts with nothing lost.
    void Clear() { m_lost.clear(); }
    // The records first..last of the device were lost; what is told names the reader. A record told once is
    // not counted again, however many readers meet it missing.
    void Report(CDataModel& model, const std::string& reader, const std::string& device, int first, int last);
    long long GetCount(const std::string& device) const;

private:
    struct Lost {
        long long count = 0;
        int toldUpTo = -1;
    };
    std::map<std::string, Lost> m_lost;
};

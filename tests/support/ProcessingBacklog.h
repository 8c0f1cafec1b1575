// How far the data thread of a running measurement is behind the devices, and what the rings' writers waited,
// as a GUI asks for it (the custom data "ProcessingBacklog") on the fast trolley: shared by the tests and the
// benchmark that measure what readers do to a measurement, free of any test framework.
#pragma once

#include "messages/CommonApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

namespace realcore {

// The fast trolley's card delivers a record each millisecond, each camera one each 10 ms.
inline const std::map<std::string, double>& FastTrolleyRecordMs()
{
    static const std::map<std::string, double> recordMs = {{"BRX01", 1.0}, {"VNX01", 10.0}, {"VNX02", 10.0}};
    return recordMs;
}

// What the core told of its rings since the link asked last: for each device of the fast trolley the most
// records it had delivered beyond a step, in milliseconds of the device's delivery, and for each ring (the
// devices' and the data thread's, "TVK") the milliseconds its writers waited to hand records over.
struct RingFigures {
    std::map<std::string, double> backlogMs;
    std::map<std::string, double> waitedMs;
};

// The figures since the link asked last; empty when the core did not answer. Any link with the tests' and the
// benchmark's Ask (code, request, answer code, answer).
template <typename Link>
RingFigures RingFiguresSinceAsked(Link& link)
{
    zav::protobuf::RequestCustomData request;
    request.add_keys("ProcessingBacklog");
    zav::protobuf::ResponseCustomData reply;
    RingFigures figures;
    if (!link.Ask(zav::protobuf::mc_RequestCustomData, request, zav::protobuf::mc_ResponseCustomData, reply) ||
        reply.data_size() != 1)
        return figures;
    // "<ring> <now> <most since asked> <most of the run> <us waited since asked> <us waited in the run>; ..."
    std::istringstream text(reply.data(0).value());
    std::string entry;
    while (std::getline(text, entry, ';')) {
        std::istringstream fields(entry);
        std::string ring;
        long long now = 0, mostSince = 0, most = 0, waitedSinceUs = 0;
        if (!(fields >> ring >> now >> mostSince >> most >> waitedSinceUs))
            continue;
        figures.waitedMs[ring] = static_cast<double>(waitedSinceUs) / 1000.0;
        if (FastTrolleyRecordMs().count(ring) == 1)
            figures.backlogMs[ring] = static_cast<double>(mostSince) * FastTrolleyRecordMs().at(ring);
    }
    return figures;
}

// The larger of each ring's figures.
inline void KeepTheMost(std::map<std::string, double>& most, const std::map<std::string, double>& figures)
{
    for (const auto& [ring, ms] : figures)
        most[ring] = std::max(most[ring], ms);
}

// Each ring's figures added.
inline void AddUp(std::map<std::string, double>& sum, const std::map<std::string, double>& figures)
{
    for (const auto& [ring, ms] : figures)
        sum[ring] += ms;
}

// "BRX01 9 ms, VNX01 20 ms, VNX02 20 ms"; "not told" when empty.
inline std::string MsText(const std::map<std::string, double>& figures)
{
    std::string text;
    for (const auto& [ring, ms] : figures)
        text += (text.empty() ? "" : ", ") + ring + " " + std::to_string(static_cast<long long>(ms)) + " ms";
    return text.empty() ? "not told" : text;
}

}  // namespace realcore

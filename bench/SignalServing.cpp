/*
 * Fetches a measurement's signals over one connection and checks that each answer is complete.
 * AskMeasurementInfo fills the info whose signal list ServeSignals then walks, so it has to
 * succeed first. For each signal that passes the filter, ServeSignals asks for the whole range and
 * compares the number of values returned with the number of samples listed; the first failure ends
 * the walk.
 */
#include "SignalServing.h"

#include "messages/MessageCodes.pb.h"

#include <cstdint>
#include <cstdio>

namespace pb = zav::protobuf;

namespace {

bool IsOneValueSignalWithSteps(const pb::SignalInfo& signal)
{
    return signal.signaldatatype() == pb::yValues && signal.numberofsamples() > 0;
}

pb::RequestSignalData WholeLengthOf(const pb::SignalInfo& signal)
{
    pb::RequestSignalData request;
    pb::SignalDataRange* range = request.add_signaldataranges();
    *range->mutable_signalkey() = signal.signalkey();
    range->set_startindex(0);
    // The stop index is inclusive: 4476 samples give 0 to 4475. A count of 0 has no last index,
    // which is why IsOneValueSignalWithSteps drops such signals first.
    range->set_stopindex(signal.numberofsamples() - 1);
    return request;
}

// One value a step: a core that answers with part of the range, or with none, must not pass as a fast one.
bool HoldsEveryStep(const pb::ResponseSignalData& answer, const pb::SignalInfo& signal, const std::string& connection)
{
    const bool oneSignal = answer.signaldata_size() == 1;
    // Stays 0 unless exactly one signal came back, so signaldata(0) is not read from an empty
    // answer.
    const int values = oneSignal ? answer.signaldata(0).yvalues_size() : 0;
    if (oneSignal && static_cast<uint64_t>(values) == signal.numberofsamples())
        return true;
    std::fprintf(stderr,
                 "core bench: the evaluation core served %s on %s with %d signal data and %d of its %llu values\n",
                 signal.signalkey().signalid().c_str(), connection.c_str(), answer.signaldata_size(), values,
                 static_cast<unsigned long long>(signal.numberofsamples()));
    return false;
}

}  // namespace

bool AskMeasurementInfo(CoreOperator& gui, pb::ResponseMeasurementInfo& info)
{
    if (gui.Ask(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(), pb::mc_ResponseMeasurementInfo, info))
        return true;
    std::fprintf(stderr, "core bench: the evaluation core gave no measurement info\n");
    return false;
}

bool ServeSignals(CoreOperator& gui, const pb::ResponseMeasurementInfo& info, const std::string& connection,
                  int& servedSignals)
{
    // After a false return this holds the signals served before the failing one; skipped signals
    // do not count.
    servedSignals = 0;
    for (const pb::SignalInfo& signal : info.signalinfo()) {
        if (!IsOneValueSignalWithSteps(signal))
            continue;
        pb::ResponseSignalData answer;
        if (!gui.Ask(pb::mc_RequestSignalData, WholeLengthOf(signal), pb::mc_ResponseSignalData, answer)) {
            std::fprintf(stderr, "core bench: the evaluation core did not serve %s on %s\n",
                         signal.signalkey().signalid().c_str(), connection.c_str());
            return false;
        }
        if (!HoldsEveryStep(answer, signal, connection))
            return false;
        ++servedSignals;
    }
    return true;
}

// The trolley's own encoders: the live distance values "km" and "ln", the event texts, the picture bytes
// and the reduction of a profile to one point per group.
#include "TVKUIThread.h"

#include "core/DataHandler.h"
#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"

#include <Poco/Format.h>
#include <Poco/Message.h>

#include <algorithm>

void CTVKUIThread::GetDataCustom(zav::protobuf::SignalData& data, S_SignalRecord& record)
{
    if (record.signal != "km" && record.signal != "ln") {
        GetDataUnbound(data, record);
        return;
    }
    const int lastSample = m_dataModel->GetDistanceSampleIndex();
    data.set_index(static_cast<uint64_t>(static_cast<int64_t>(lastSample)));
    zav::protobuf::SignalKey* key = data.mutable_signalkey();
    key->Clear();
    key->set_domain(record.domain);
    key->set_signalid(record.signal);
    key->set_israwdata(record.raw);
    data.set_signaldatatype(static_cast<zav::protobuf::SignalDataType>(record.type));
    if (record.domain == "online") {
        data.add_yvalues(record.signal == "km" ? m_dataModel->GetKilometrage() : m_dataModel->GetDistance());
        return;
    }
    const int sample = lastSample - 1;
    if (sample <= 0) {
        // Before the first step is complete the trolley stands at the start: track position 0, kilometre
        // position the start kilometre.
        data.add_yvalues(record.signal == "km" ? m_dataModel->Configuration.DescribedStartKm() : 0.0);
        return;
    }
    if (record.buffer == nullptr)
        return;
    // Only a record whose value the data thread has written and marked is read: the ring holds records the
    // modules have not reached yet, whose slot still holds whatever it held before (an older step, another
    // run), and reading one would race the module that writes it.
    int newest = record.buffer->GetLast();
    if (record.state != nullptr && record.handlerIndex >= 0)
        newest = std::min(newest, record.state->GetTo(record.handlerIndex));
    if (record.buffer->GetFirst() <= sample && sample <= newest) {
        const CDataObjectBuffer::CHeldRecord held(*record.buffer, sample);
        if (auto* vector = static_cast<CDataVector*>(held.Get()))
            GetDataYValues(data, record, vector);
    }
}

void CTVKUIThread::GetDataXYPlots(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    CUIThread::GetDataXYPlots(data, record, vector);
}

void CTVKUIThread::GetDataString(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    if (record.signal != "Events" && record.signal != "pmEvents")
        return;
    auto* event = dynamic_cast<CDataEvent*>(vector);
    if (event == nullptr)
        return;
    if (event->Content().sampleIndex < 0) {
        LogWithId(Poco::format("Event: %d - unprocessed events", event->GetAbsIndex()),
                  Poco::Message::PRIO_INFORMATION);
        return;
    }
    const std::string text = "<Events version='4.1'><EventList>" + event->WriteXml() + "</EventList></Events>";
    data.add_stringdata(text);
    LogWithId(Poco::format("Event: %d [%s] - %s", event->GetAbsIndex(), std::to_string(text.size()), text),
              Poco::Message::PRIO_INFORMATION);
}

void CTVKUIThread::GetDataBinary(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector)
{
    if (record.signal != "pict")
        return;
    if (record.handler == nullptr)
        throw ZavLogicException("SignalData::Init - invalid handler!");
    const uint8_t* bytes = vector->GetDataAt(record.handler->GetValueOffset());
    data.add_binarydata()->set_contents(bytes, record.handler->GetValueSize());
}

void CTVKUIThread::ResamplePrfTube(zav::protobuf::SignalData& data, int groupCount, const double* xyValues,
                                   int xyCount, const double* compareValues, int compareCount)
{
    const int points = xyCount / 2;
    if (compareCount != points)
        throw ZavLogicException("TVKUIThread::ResamplePrfTube - invalid compare signal");
    // No group count would divide by zero: the whole profile is then one group.
    int groupSize = groupCount > 0 ? points / groupCount + 1 : points;
    if (groupSize < 1)
        groupSize = 1;
    zav::protobuf::XYValues* plot = data.add_xyplots();
    for (int start = 0; start < points; start += groupSize) {
        int chosen = start;
        for (int k = start + 1; k < start + groupSize && k < points; ++k)
            if (compareValues[k] < compareValues[chosen])
                chosen = k;
        zav::protobuf::XYPair* pair = plot->add_xyvalues();
        pair->set_x(xyValues[chosen]);
        pair->set_y(xyValues[points + chosen]);
    }
}

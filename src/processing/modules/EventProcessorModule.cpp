#include "EventProcessorModule.h"

#include "EventPlacement.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/CardSamplePositions.h"
#include "model/DataModel.h"
#include "model/DomainBase.h"
#include "model/EquidistantSteps.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"
#include "model/StepEvents.h"
#include "model/ZAVNotification.h"

#include <Poco/Format.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Fixed2(double value)
{
    return Poco::NumberFormatter::format(value, 2);
}

// The text with "{0}" replaced by the argument.
std::string Placeholder(const std::string& text, const std::string& argument)
{
    return Poco::replace(text, std::string("{0}"), argument);
}

void Bind(CSignalDataAccessor<double>& accessor, CDataVectorBuffer* buffer, CSignal* signal)
{
    accessor.Init(buffer, signal);
    accessor.SetValueSize(static_cast<int32_t>(signal->GetDataHandler()->GetValueSize()));
    accessor.SetValueCount(static_cast<int32_t>(signal->GetDataHandler()->GetValueCount()));
}

}  // namespace

void CEventProcessorModule::Reset()
{
    CDataModule::Reset();
    m_output = nullptr;
    m_outputInfo = nullptr;
    m_outputState = nullptr;
    m_firstInput = m_secondInput = m_thirdInput = nullptr;
    m_nextOutputEvent = 0;
    m_locationName.clear();
    m_distanceName.clear();
    m_kilometrageName.clear();
    m_locationGroup.clear();
}

void CEventProcessorModule::Init(CDataVectorBuffer* outputBuffer, const std::string& distanceSignal,
                                 const std::string& locationSignal, const std::string& kilometrageVariable)
{
    if (outputBuffer == nullptr)
        throw ZavDataModuleException("EventProcessorModule::Init - Invalid buffer handler");
    m_output = outputBuffer;
    m_outputInfo = outputBuffer->GetInfo();
    m_outputState = outputBuffer->GetState();
    m_distanceName = distanceSignal;
    m_locationName = locationSignal;
    m_kilometrageName = kilometrageVariable;
}

CSignal* CEventProcessorModule::FindSignal(const std::string& symbol) const
{
    for (int i = 0; i < m_dataModel->Signals.count; ++i) {
        CSignal* signal = m_dataModel->Signals.items[i];
        if (signal != nullptr && signal->GetSymbol() == symbol)
            return signal;
    }
    return nullptr;
}

void CEventProcessorModule::ReadDirection()
{
    m_direction = DataTypeInfo::TruncateToInt32(m_dataModel->GetVariableDouble(m_kilometrageName));
}

void CEventProcessorModule::Start()
{
    RunWrapped("EventProcessorModule - Start - ", [&] {
        CDataModule::Start();
        m_nextOutputEvent = 0;
        if (m_dataModel == nullptr)
            throw ZavDataModuleException("DataModule - init - incorrect inicialization!");
        CSignal* location = FindSignal(m_locationName);
        if (location == nullptr)
            throw ZavDataModuleException(
                Placeholder("EventProcessorModule::Start - Unknown location signal : {0}", m_locationName));
        Bind(m_location, m_buffer, location);
        CDomainBase* group = m_dataModel->FindDomainBySignalName(m_locationName);
        m_locationGroup = group != nullptr ? group->GetName() : std::string();
        m_step = group != nullptr ? group->GetSamplingStep() : 0.0;
        CSignal* distance = FindSignal(m_distanceName);
        if (distance == nullptr)
            throw ZavDataModuleException(
                Placeholder("EventProcessorModule::Start - Unknown distance signal : {0}", m_distanceName));
        Bind(m_distance, m_buffer, distance);
        ReadDirection();
    });
}

void CEventProcessorModule::Stop()
{
    RunWrapped("EventProcessorModule - Stop - ", [&] {
        Process();
        // An event accepted after the last step (the operator's stop right after it) is placed at that step: the
        // trolley goes no further, and a replay of the folder then finds it there, where it was stored.
        const int last = m_buffer != nullptr ? m_buffer->GetLast() : -1;
        if (last < 0)
            return;
        m_placingAtStop = true;
        try {
            ProcessData(last);
        } catch (...) {
            m_placingAtStop = false;
            throw;
        }
        m_placingAtStop = false;
    });
}

void CEventProcessorModule::Process()
{
    RunWrapped("EventProcessorModule - Process - ", [&] {
        CheckNoRecordDropped();
        if (m_cursor > m_buffer->GetLast())
            return;
        const int oldestEvent = m_output != nullptr ? m_output->GetFirst() : -1;
        if (oldestEvent >= 0 && m_nextOutputEvent < oldestEvent)
            throw ZavDataModuleException(
                Poco::replace(Placeholder("Missing event processed = {0}, first = {1}", std::to_string(m_nextOutputEvent)),
                              std::string("{1}"), std::to_string(oldestEvent)));
        ProcessPendingRecords();
    });
}

bool CEventProcessorModule::ProcessData(int recordIndex)
{
    return RunWrapped("EventProcessorModule - ProcessData - ", [&] {
        ReadDirection();
        const double distance = m_dataModel->GetDistance();
        const double km = m_location.Get(recordIndex, kNaN);
        ProcessInputBuffer(m_firstInput, distance, km, recordIndex);
        ProcessInputBuffer(m_secondInput, distance, km, recordIndex);
        ProcessInputBuffer(m_thirdInput, distance, km, recordIndex);
        if (m_output == nullptr)
            return true;

        for (int i = m_nextOutputEvent; i <= m_output->GetLast(); ++i) {
            auto* event = dynamic_cast<CDataEvent*>(m_output->Get(i));
            if (event == nullptr)
                throw Poco::RuntimeException("EventProcessorModule::ProcessData - invalid event vector handler!");
            double placeDistance = distance;
            double placeKm = km;
            int64_t sample = recordIndex;
            const CDataEventContent& content = static_cast<const CDataEvent*>(event)->Content();
            if (!PlaceOfOutputEvent(content, recordIndex, placeDistance, placeKm, sample))
                break;
            InsertEventAt(m_output, event, i, content.locationValue, placeDistance, placeKm, sample, true);
            m_nextOutputEvent = i + 1;
        }
        return true;
    });
}

bool CEventProcessorModule::HoldsRecord(int64_t index) const
{
    const int first = m_buffer->GetFirst();
    return first != -1 && first <= index && index <= m_buffer->GetLast();
}

bool CEventProcessorModule::PlaceAtDistance(double metres, int recordIndex, double unknownKm, int64_t& sample,
                                            double& km) const
{
    return PlaceOnStep(EquidistantSteps::StepHolding(metres, m_step), recordIndex, unknownKm, sample, km);
}

bool CEventProcessorModule::PlaceOnStep(int64_t step, int recordIndex, double unknownKm, int64_t& sample,
                                        double& km) const
{
    if (step > recordIndex && !m_placingAtStop)
        return false;
    step = std::min(static_cast<int64_t>(recordIndex), step);
    if (HoldsRecord(step)) {
        sample = step;
        km = m_location.Get(static_cast<int>(step), unknownKm);
    }
    return true;
}

bool CEventProcessorModule::PlaceOfOutputEvent(const CDataEventContent& content, int recordIndex, double& distance,
                                              double& km, int64_t& sample) const
{
    // Its distance stays its own; the record gives the location.
    if (content.storedStep >= 0)
        return PlaceOnStep(content.storedStep, recordIndex, kNaN, sample, km);
    if (content.placedAtItsDistance && m_step > 0.0 && std::isfinite(content.distanceValue))
        return PlaceAtDistance(content.distanceValue, recordIndex, kNaN, sample, km);
    if (content.sampleIndex >= 0 && std::isnan(content.distanceValue)) {
        // An event another module inserted for an earlier record belongs to that record.
        sample = content.sampleIndex;
        if (HoldsRecord(sample)) {
            distance = m_distance.Get(static_cast<int>(sample), kNaN);
            km = m_location.Get(static_cast<int>(sample), kNaN);
        }
    }
    return true;
}

void CEventProcessorModule::ProcessInputBuffer(CDataVectorBuffer* buffer, double distance, double km, int recordIndex)
{
    if (buffer == nullptr)
        return;
    for (;;) {
        int index = -1;
        CDataEvent* event = GetNextEvent(buffer, index);
        if (event == nullptr)
            return;
        double placeKm = km;
        int64_t sample = recordIndex;
        if (!TakeInputPlace(buffer, event, index, distance, recordIndex, placeKm, sample))
            return;
        CopyToOutput(event);
        InsertEventAt(buffer, event, index, 0.0, distance, placeKm, sample, false);
    }
}

bool CEventProcessorModule::TakeInputPlace(CDataVectorBuffer* buffer, CDataEvent* event, int index, double distance,
                                           int recordIndex, double& km, int64_t& sample)
{
    // A replayed event waits for the step the run stored it on, and only for it: its location is the km at which
    // the run placed it, and the event before it may have been placed on a later step.
    const CDataEventContent& content = static_cast<const CDataEvent*>(event)->Content();
    if (content.storedStep >= 0)
        return TakeStoredStep(content, index, recordIndex, km, sample);
    // One the run stored before it was placed, wherever it was bound, stands where it was sent.
    if (content.placedAtItsDistance && m_step > 0.0 && std::isfinite(content.distanceValue))
        return PlaceAtDistance(content.distanceValue, recordIndex, km, sample, km);
    if (!CheckEvent(event, distance, km)) {
        if (!m_placingAtStop)
            return false;
        // The trolley goes no further: it stands on the last step, told.
        TellLocationNotReached(content, recordIndex);
    }
    return TakeSendingPlace(buffer, event, index, recordIndex, km, sample);
}

bool CEventProcessorModule::TakeStoredStep(const CDataEventContent& content, int index, int recordIndex, double& km,
                                           int64_t& sample)
{
    const int64_t step = content.storedStep;
    if (!PlaceOnStep(step, recordIndex, km, sample, km))
        return false;
    // The stored measurement holds the step (the replay's loader gives an event of a step beyond it the last): a
    // stop before it is that of a replay that did not reach its end, which stores nothing, whatever stands where.
    if (step > recordIndex)
        return true;
    // On another step the replay would store it elsewhere than the run did, unseen.
    if (!HoldsRecord(step))
        throw ZavDataModuleException(Poco::format(
            "EventProcessorModule::ProcessData - the stored event %d cannot be placed on its step %s: the replay "
            "read it only after the step had left the buffer of steps",
            index, std::to_string(step)));
    return true;
}

void CEventProcessorModule::TellLocationNotReached(const CDataEventContent& content, int recordIndex)
{
    const std::string name = Poco::format("\"%s\"", content.description.empty() ? content.symbol : content.description);
    const std::string detail = Poco::format(
        "EventProcessorModule - the event %s names its location at %s m, which the run ended before it reached: it is "
        "placed on its last step, %s, with its Distance of %s m",
        name, Fixed2(content.locationValue), std::to_string(recordIndex), Fixed2(content.distanceValue));
    Log(detail, Poco::Message::PRIO_WARNING);
    m_dataModel->AddNotification(
        Poco::format("The event %s is placed on the last step: the run ended before it reached its location.", name),
        kNotificationWarning, "", detail);
}

bool CEventProcessorModule::TakeSendingPlace(CDataVectorBuffer* buffer, CDataEvent* event, int index,
                                             int recordIndex, double& km, int64_t& sample)
{
    const CDataEventContent& content = static_cast<const CDataEvent*>(event)->Content();
    const CCardSamplePositions& positions = m_dataModel->CardSamplePositions();
    // An event that names its location waits for the km to reach it, and one from elsewhere has no card sample.
    if (content.cardSample < 0 || content.locationValue != 0.0 || m_step <= 0.0 || !positions.IsNoted())
        return true;
    int64_t cardSample = content.cardSample;
    // At the stop, one after which the card took no sample of the run stands at the run's newest: the trolley went
    // no further.
    const int runNewest = m_dataModel->CommandSamples().NewestOfRun(positions.CardNewest());
    if (m_placingAtStop && cardSample > static_cast<int64_t>(runNewest))
        cardSample = runNewest;
    CCardSamplePositions::Position position;
    const bool examined =
        cardSample <= std::numeric_limits<int>::max() && positions.Find(static_cast<int>(cardSample), position);
    if (!examined && (!m_placingAtStop || !positions.Newest(position)))
        return m_placingAtStop;
    // One whose sample the card gave away unread stands where the wheels' counts put the trolley at its sample, as
    // its record written before its place did, where they are known.
    if (examined && !position.own)
        position.own = positions.PositionFromCounts(static_cast<int>(cardSample), position.metres);
    if (!PlaceAtDistance(position.metres, recordIndex, km, sample, km))
        return false;
    {
        const CDataObjectBuffer::CRewrittenRecord rewritten(*buffer, index);
        CDataEventContent& written = event->Content();
        written.distanceValue = position.metres;
        written.placedAtItsDistance = true;
    }
    if (!examined || !position.own)
        TellSendingPlaceLost(content, !examined);
    return true;
}

void CEventProcessorModule::TellSendingPlaceLost(const CDataEventContent& content, bool runStopped)
{
    const std::string name = Poco::format("\"%s\"", content.description.empty() ? content.symbol : content.description);
    const std::string at = Poco::NumberFormatter::format(content.distanceValue, 2);
    const std::string detail =
        runStopped ? Poco::format("EventProcessorModule - the event %s is placed at %s m, the run's last position: the "
                                  "run stopped before the track position of its card sample %s was read",
                                  name, at, std::to_string(content.cardSample))
                   : Poco::format("EventProcessorModule - the event %s is placed at %s m, the track position of a card "
                                  "sample taken after its card sample %s: the card gave that one to a newer sample "
                                  "before the track position was read from it",
                                  name, at, std::to_string(content.cardSample));
    Log(detail, Poco::Message::PRIO_WARNING);
    m_dataModel->AddNotification(
        runStopped ? Poco::format("The event %s is placed at the run's last position: the run stopped before the track "
                                  "position at its sending was read.",
                                  name)
                   : Poco::format("The event %s is placed where the trolley was after it was sent: the track position "
                                  "at its sending was lost.",
                                  name),
        kNotificationWarning, "", detail);
}

CDataEvent* CEventProcessorModule::GetNextEvent(CDataVectorBuffer* buffer, int& index)
{
    CDataVectorBufferState* state = buffer->GetState();
    // Progress through an input buffer lives in its state: a state without entries could never mark an
    // event handled, and the same event would be copied to the output again and again.
    if (state == nullptr || state->GetCount() == 0)
        throw ZavDataModuleException("EventProcessorModule::GetNextEvent - input event buffer keeps no handled range!");
    index = state->GetMaxTo() + 1;
    if (index > buffer->GetLast())
        return nullptr;
    auto* event = dynamic_cast<CDataEvent*>(buffer->Get(index));
    // The buffer gave it to a newer event before it was placed: no later event could be placed either, unseen.
    if (event == nullptr)
        throw ZavDataModuleException(Poco::format(
            "EventProcessorModule::GetNextEvent - event %d left its buffer of %d events before it was placed", index,
            buffer->GetCount()));
    return event;
}

bool CEventProcessorModule::CheckEvent(const CDataEvent* event, double distance, double km)
{
    (void)distance;
    if (event == nullptr)
        throw Poco::RuntimeException("EventProcessorModule::CheckEvent - invalid event vector handler!");
    return event->Content().locationValue == 0.0 || (km - event->Content().locationValue) * m_direction >= 0.0;
}

void CEventProcessorModule::CopyToOutput(const CDataEvent* event)
{
    if (m_output == nullptr)
        return;
    // The copy would take the place of an event not stored yet, which would then be stored nowhere.
    const int notStored = m_output->GetLast() + 1 - m_output->GetStoredCount();
    if (notStored >= m_output->GetCount())
        throw ZavDataModuleException(Poco::format(
            "EventProcessorModule::CopyToOutput - %d events are not stored yet and the event buffer holds %d: one "
            "more would take the place of the oldest before it is stored",
            notStored, m_output->GetCount()));
    const int index = m_output->Reserve();
    auto* copy = index >= 0 ? dynamic_cast<CDataEvent*>(m_output->Get(index)) : nullptr;
    if (copy == nullptr) {
        if (index >= 0)
            m_output->Cancel(index);
        return;
    }
    copy->CopyFrom(event);
    m_output->Commit(index);
}

void CEventProcessorModule::PlaceEvent(CDataVectorBuffer* buffer, CDataEvent* event, int index, double distance,
                                       double km, int64_t sampleIndex, int previousOnStep)
{
    const EventPlacement::S_Names names{m_distanceName, m_locationName, m_locationGroup};
    if (buffer == nullptr) {
        EventPlacement::Place(event->Content(), names, distance, km, sampleIndex);
        event->Content().previousOnStep = previousOnStep;
        return;
    }
    // The event is committed: a GUI may be writing it out meanwhile, and reads it before its place or after.
    const CDataObjectBuffer::CRewrittenRecord rewritten(*buffer, index);
    if (rewritten.Get() != event)
        throw ZavDataModuleException(Poco::format(
            "EventProcessorModule::PlaceEvent - event %d left its buffer before it was placed", index));
    EventPlacement::Place(event->Content(), names, distance, km, sampleIndex);
    event->Content().previousOnStep = previousOnStep;
}

bool CEventProcessorModule::InsertEventAt(CDataVectorBuffer* buffer, CDataEvent* event, int index,
                                          double eventLocation, double distance, double km, int64_t sampleIndex,
                                          bool attach)
{
    CDataVector* record = attach && sampleIndex >= 0 && sampleIndex <= std::numeric_limits<int>::max()
                              ? m_buffer->Get(static_cast<int>(sampleIndex))
                              : nullptr;
    PlaceEvent(buffer, event, index, distance, km, sampleIndex,
               record != nullptr ? StepEvents::PreviousBeyondTheList(*record) : -1);
    const CDataEventContent& content = static_cast<const CDataEvent*>(event)->Content();
    if (buffer != nullptr && buffer->GetState() != nullptr)
        buffer->GetState()->ExtendAll(index);
    if (!attach)
        return true;

    const auto line = [&](const char* format) {
        return Poco::format(format, std::to_string(index), content.symbol, Fixed2(km), Fixed2(eventLocation),
                            std::to_string(sampleIndex));
    };
    if (record == nullptr) {
        Log(line("Event error [%s] = Symbol: %s, Location: %s, Event Location: %s, SampleIndex: %s - incorrect "
                 "SampleIndex"),
            Poco::Message::PRIO_INFORMATION);
        // No stored step lists it: its buffer counts it as done with, as the saver counts those it writes.
        if (buffer != nullptr)
            buffer->CountStored();
        return false;
    }
    StepEvents::Attach(*record, index);
    Log(line("Event inserted [%s] = Symbol: %s, Location: %s, Event Location: %s, SampleIndex: %s"),
        Poco::Message::PRIO_INFORMATION);
    return true;
}

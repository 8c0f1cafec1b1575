// The trolley model's point-measurement requests: their acceptance (one at a time, each with its own text), the
// trigger that the count resamplers of the point-measurement domain follow, and the request's way through the
// run's life cycle: taken by the run that is going or by the next one, made at a stop that comes before its card
// samples, handed on by a run that made no step, and named in the log when the core quits before a run took it.

#include "TVKDataModel.h"

#include "model/DataEvent.h"
#include "model/NumericValue.h"
#include "model/ZAVNotification.h"
#include "model/Segment.h"
#include "processing/Domain.h"
#include "processing/resamplers/TVKCntResampler.h"

#include "core/ZavException.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <utility>

namespace {

const char* const kPointMeasurementSymbol = "PointMeasurement";
const char* const kTriggerVariable = NumericValueName(NumericValue::PointMeasurementTrigger);
const char* const kRequestVariable = "PointMeasurementEvent";

// The request as the log names it: its symbol and its description in quotes.
std::string NameOf(const CDataEvent& asked)
{
    return Poco::format("%s \"%s\"", asked.Content().symbol, asked.Content().description);
}

}  // namespace

std::unique_ptr<CDataEvent> CTVKDataModel::EventOfRequest(const std::string& requestText)
{
    auto asked = std::make_unique<CDataEvent>();
    if (!ParseEvent(requestText, asked.get())) {
        asked->Reset();
        asked->Content().symbol = kPointMeasurementSymbol;
    }
    return asked;
}

void CTVKDataModel::CheckPointMeasurement(const std::string& xml, CDataEvent* event, bool forTheRun,
                                          bool* isPointMeasurement)
{
    if (event == nullptr || event->Content().symbol != kPointMeasurementSymbol)
        return;
    const std::string refusal = PointMeasurementRefusal();
    if (!refusal.empty())
        throw ZavRuntimeException("TVKDataModel::InsertEventXML - " + refusal);
    AcceptPointMeasurement(xml, forTheRun);
    if (isPointMeasurement != nullptr)
        *isPointMeasurement = true;
}

void CTVKDataModel::RequestPointMeasurement()
{
    std::lock_guard<std::mutex> lock(m_insertMutex);
    const std::string refusal = PointMeasurementRefusal();
    if (!refusal.empty()) {
        GetLogger().information("TVKDataModel::RequestPointMeasurement - " + refusal);
        return;
    }
    // The key's request has the text a GUI sends with the symbol alone: its event is made as from a text, and
    // until the event is stored the text tells that it waits, as a GUI's does.
    CDataEvent bare;
    bare.Content().symbol = kPointMeasurementSymbol;
    AcceptPointMeasurement(bare.WriteXml(), RunTakesEventsNow());
}

bool CTVKDataModel::IsPointMeasurementWaiting()
{
    // The count resampler sets the trigger back when it makes the record, and the point-measurement module
    // takes the request text after that and empties it once the event is made: until then the text is the
    // one request's, and a second text would replace it.
    return GetVariableDouble(kTriggerVariable, 0.0) > 0.0 || !GetVariableText(kRequestVariable, std::string()).empty();
}

std::string CTVKDataModel::PointMeasurementRefusal()
{
    const char* const absorbed =
        ": this one is absorbed by it and makes no point measurement of its own; ask again once its event is stored";
    if (IsPointMeasurementWaiting()) {
        if (m_pointMeasurementWaitsForRun)
            return std::string("a point measurement asked for before waits for the next run to take its card "
                               "samples") +
                   absorbed;
        // The run's own, whether the run goes on or is being stopped: its record is being made or its event stored.
        if (GetVariableDouble(kTriggerVariable, 0.0) > 0.0)
            return std::string("a point measurement is still taking its card samples") + absorbed;
        return std::string("the point measurement asked for before is still being stored") + absorbed;
    }
    // An event is stored on a step of its run: the one asked for before the run's first step has no place yet.
    // Should the run stop before that step, the next run makes it again, and it can make one request only.
    if (m_runTakesEvents && !m_runPointMeasurement.empty() && MainDomainHoldsNoStep())
        return std::string("a point measurement asked for in this run waits for the run's first step to be "
                           "stored") +
               absorbed;
    return "";
}

void CTVKDataModel::AcceptPointMeasurement(const std::string& requestText, bool forTheRun)
{
    // The text is there before the trigger: the data thread reads the trigger first.
    SetVariable(kRequestVariable, requestText, "", kVariableRuntime);
    if (!forTheRun) {
        // A set trigger would be taken by whatever run the data thread is still making: one whose stop began
        // makes steps until the data thread takes the stop, and one that made no step hands its request on.
        SetVariable(kTriggerVariable, std::string("0"), "", kVariableRuntime);
        m_pointMeasurementWaitsForRun = true;
        return;
    }
    m_runPointMeasurement = requestText;
    TriggerPointMeasurement(false);
}

void CTVKDataModel::TriggerPointMeasurement(bool waitedForTheRun)
{
    // The card's next sample is noted before the trigger, so that the data thread finds it.
    ForEachPointMeasurementCounter([waitedForTheRun](CDomain&, CTVKCntResampler& counter) {
        if (waitedForTheRun)
            counter.NoteRequestBeforeRun();
        else
            counter.NoteRequest();
    });
    SetVariable(kTriggerVariable, std::string("1"), "", kVariableRuntime);
}

void CTVKDataModel::TakeWaitingPointMeasurement()
{
    if (std::exchange(m_pointMeasurementWaitsForRun, false))
        TriggerPointMeasurement(true);
    m_runPointMeasurement = IsPointMeasurementWaiting() ? GetVariableText(kRequestVariable, std::string()) : "";
}

void CTVKDataModel::EndPointMeasurementOfTheRun(bool took)
{
    const std::string request = std::exchange(m_runPointMeasurement, std::string());
    m_stopCompletesPointMeasurement = false;
    if (!took)
        return;
    if (!MainDomainHoldsNoStep()) {
        // The stop places the run's events at its last step: the run's request is made now from the samples held.
        // One accepted since the stop began is the next run's.
        m_stopCompletesPointMeasurement = IsPointMeasurementWaiting() && !m_pointMeasurementWaitsForRun;
        return;
    }
    if (request.empty())
        return;
    // No step placed its event, whether its record was made or not: the accepted request waits on for the next
    // run, which makes it from its own first samples, as one accepted between runs.
    AcceptPointMeasurement(request, false);
    GetLogger().notice("TVKDataModel::Stop - the run made no step to store the point measurement asked for in it: it "
                       "waits for the next measurement, which makes it from its first card samples: " +
                       NameOf(*EventOfRequest(request)));
}

std::unique_ptr<CDataEvent> CTVKDataModel::TakePointMeasurementLeftWaiting()
{
    if (m_runTakesEvents || !IsPointMeasurementWaiting())
        return nullptr;
    m_pointMeasurementWaitsForRun = false;
    std::unique_ptr<CDataEvent> asked = EventOfRequest(GetVariableText(kRequestVariable, std::string()));
    SetVariable(kRequestVariable, std::string(), "", kVariableRuntime);
    SetVariable(kTriggerVariable, std::string("0"), "", kVariableRuntime);
    return asked;
}

void CTVKDataModel::CompleteRequestedPointMeasurements()
{
    if (!std::exchange(m_stopCompletesPointMeasurement, false))
        return;
    // The main domain stores the run's events when it stops, before the point-measurement domain does: a
    // point measurement still waiting for its card samples is made now, so that its event is among them.
    try {
        ForEachPointMeasurementCounter([](CDomain& domain, CTVKCntResampler& counter) {
            counter.CompleteRequestAtStop();
            domain.Process();
        });
    } catch (...) {
        GiveUpPointMeasurementNotMade(true);
        throw;
    }
    GiveUpPointMeasurementNotMade(false);
}

void CTVKDataModel::GiveUpPointMeasurementNotMade(bool completionFailed)
{
    std::lock_guard<std::mutex> lock(m_insertMutex);
    // A record made whose event was not (its module failed, and the run's error says why) leaves the trigger
    // set back and the text in place; so does a completion that failed. The text would absorb every later
    // request, and no run would make it: the operator learns which request is not stored. A request accepted
    // since the run's stop began waits for the next run.
    const std::string request = GetVariableText(kRequestVariable, std::string());
    if (request.empty() || m_pointMeasurementWaitsForRun ||
        (!completionFailed && GetVariableDouble(kTriggerVariable, 0.0) > 0.0))
        return;
    SetVariable(kRequestVariable, std::string(), "", kVariableRuntime);
    SetVariable(kTriggerVariable, std::string("0"), "", kVariableRuntime);
    const std::string told = "TVKDataModel::Stop - the point measurement asked for in the run could not be made and "
                             "is not stored: " +
                             NameOf(*EventOfRequest(request));
    GetLogger().warning(told);
    AddNotification(told, kNotificationWarning, "", "");
}

void CTVKDataModel::ForEachPointMeasurementCounter(const std::function<void(CDomain&, CTVKCntResampler&)>& visit)
{
    CSegment* segment = FindMainSegment();
    if (segment == nullptr)
        return;
    const CObjectCollection<CDomainBase>& domains = segment->GetDomains();
    for (int i = 0; i < domains.count; ++i) {
        auto* domain = dynamic_cast<CDomain*>(domains.items[i]);
        auto* counter = domain != nullptr ? dynamic_cast<CTVKCntResampler*>(domain->GetResampler()) : nullptr;
        if (counter != nullptr)
            visit(*domain, *counter);
    }
}

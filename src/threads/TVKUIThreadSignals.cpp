// The signal-data service of the trolley connection: binding a GUI's signal key to the buffer where its
// records live, the cursor of each registered signal, and the three answers (new data, held ranges,
// given ranges). A running measurement's rings are read beside the data thread that writes them: first and
// newest index, then each record by its absolute index; a record the ring dropped in between yields
// nothing. The written ranges the data thread keeps beside a ring are read through their own lock, both ends
// of a range at once. An opened stored measurement is loaded into the same rings that every connection
// reads: its steps are loaded and encoded by one connection at a time (COpenedMeasurementAccess), which holds it
// for its whole reply, so that one reply never joins the values of two measurements (CReplyReading). A stored
// file that cannot be read costs the GUI the values of that range alone: the range is answered without values,
// the operator is told which file and why, and the connection serves the next request.
#include "TVKUIThread.h"

#include "core/DataHandler.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/DataVectorInfo.h"
#include "core/ExceptionChain.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "model/DataModel.h"
#include "trolley/TVKDataModel.h"
#include "model/DomainBase.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"
#include "model/ZAVNotification.h"

#include <Poco/Format.h>
#include <Poco/Message.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Stored records that could not be loaded, as against records that could not be encoded: the operator is told
// which values the GUI got none of, and why.
POCO_DECLARE_EXCEPTION(, ZavStoredRecordsUnread, ZavRuntimeException)
POCO_IMPLEMENT_EXCEPTION(ZavStoredRecordsUnread, ZavRuntimeException, "Stored records cannot be read")

namespace {

const char* const kOnlineDomain = "online";
const char* const kEventHandler = "events";
// Loading a stored record past the ring's newest appends up to this many records.
constexpr int kLoadAheadRecords = 2;

bool IsCustomSignal(const std::string& signal)
{
    return signal == "km" || signal == "ln";
}

void ResetRecord(S_SignalRecord& record, const zav::protobuf::SignalKey& key, int32_t maximum, bool custom)
{
    record = S_SignalRecord();
    record.domain = key.domain();
    record.signal = key.signalid();
    record.custom = custom;
    record.maximum = maximum;
}

// Points a record at the handler "events" of an event buffer; false when the buffer has no such layout.
bool BindEventBuffer(S_SignalRecord& record, CDataVectorBuffer* buffer)
{
    if (buffer == nullptr || buffer->GetInfo() == nullptr)
        return false;
    record.buffer = buffer;
    record.state = buffer->GetState();
    record.handler = buffer->GetInfo()->FindBySymbol(kEventHandler);
    record.handlerIndex = record.state != nullptr ? record.state->IndexOf(kEventHandler) : -1;
    record.type = zav::protobuf::stringData;
    return true;
}

// A step index of the link (unsigned 64 bits) as the core counts steps: one beyond the core's steps names
// the last step it could ever hold, never a step from the start again.
int StepOf(uint64_t index)
{
    return static_cast<int>(std::min<uint64_t>(index, static_cast<uint64_t>(std::numeric_limits<int>::max())));
}

int64_t ElapsedMs(const Poco::Timestamp& start)
{
    return start.elapsed() / 1000;
}

}  // namespace

int CTVKUIThread::FindDomainIndex(const std::string& domain) const
{
    for (int i = 0; i < m_dataModel->Domains.count; ++i) {
        CDomainBase* candidate = m_dataModel->Domains.items[i];
        if (candidate != nullptr && candidate->GetName() == domain)
            return i;
    }
    return -1;
}

void CTVKUIThread::LogBinding(int index, const zav::protobuf::SignalKey& key, bool bound, const S_SignalRecord* record)
{
    if (bound)
        LogWithId(Poco::format("%d. %s:%s:%s:%d:%s", index, key.domain(), key.signalid(),
                               SignalDataTypeToText(record->type), static_cast<int>(record->maximum),
                               std::string("OK")),
                  Poco::Message::PRIO_NOTICE);
    else
        LogWithId(Poco::format("%d. %s:%s:%s", index, key.domain(), key.signalid(), std::string("UNKNOWN")),
                  Poco::Message::PRIO_NOTICE);
}

bool CTVKUIThread::BindRequestedSignal(const zav::protobuf::SignalKey& key, int32_t maximum, S_SignalTable& table,
                                       int index, bool customAllowed)
{
    if (index < 0 || index >= static_cast<int>(table.records.size()))
        throw ZavLogicException("TVKUIThread::BindRequestedSignal - record index out of the table");
    S_SignalRecord& record = table.records[static_cast<std::size_t>(index)];
    const bool custom = customAllowed && IsCustomSignal(key.signalid());
    ResetRecord(record, key, maximum, custom);
    bool bound = false;
    if (key.domain() == kOnlineDomain) {
        record.type = zav::protobuf::yValues;
        bound = true;
    } else {
        const int domainIndex = FindDomainIndex(key.domain());
        CDomainBase* domain = domainIndex >= 0 ? m_dataModel->Domains.items[domainIndex] : nullptr;
        CDataVectorBuffer* buffer = domain != nullptr ? domain->GetDataBuffer() : nullptr;
        CDataVectorInfo* layout = buffer != nullptr ? buffer->GetInfo() : nullptr;
        if (layout != nullptr) {
            CDataHandler* handler = layout->FindBySymbol(key.signalid());
            if (handler != nullptr) {
                record.buffer = buffer;
                record.state = buffer->GetState();
                record.handler = handler;
                record.raw = key.israwdata();
                auto* signalHandler = dynamic_cast<CSignalDataHandler*>(handler);
                CSignal* signal = signalHandler != nullptr ? signalHandler->GetSignal() : nullptr;
                record.type = signal != nullptr ? signal->GetSignalDataType() : zav::protobuf::yValues;
                record.handlerIndex = record.state != nullptr ? record.state->IndexOf(key.signalid()) : -1;
                bound = true;
            } else if (key.domain() == kMainDomainName && key.signalid() == kEventsSignal) {
                bound = BindEventBuffer(record, m_dataModel->GetEventBuffer());
            } else if (key.domain() == "PointMeasurement" && key.signalid() == "pmEvents") {
                CTVKDataModel* trolley = GetTrolleyModel();
                bound = trolley != nullptr && BindEventBuffer(record, trolley->GetPointMeasurementEventBuffer());
            }
            if (!bound && key.signalid() == kEventsSignal) {
                // Events of a domain without an event buffer: bound, but always empty.
                ResetRecord(record, key, maximum, custom);
                record.type = zav::protobuf::stringData;
                bound = true;
            }
        }
    }
    LogBinding(index, key, bound, &record);
    return bound;
}

int CTVKUIThread::FindSignalRecord(const zav::protobuf::SignalKey& key, const S_SignalTable& table, int count)
{
    for (int i = 0; i < count && i < static_cast<int>(table.records.size()); ++i) {
        const S_SignalRecord& record = table.records[static_cast<std::size_t>(i)];
        if (record.signal == key.signalid() && record.domain == key.domain())
            return i;
    }
    return -1;
}

void CTVKUIThread::SetRequestedSignals(const zav::protobuf::CommandSetRequestedSignals& command,
                                       zav::protobuf::ResponseSetRequestedSignals& response)
{
    ClearRequestedSignals();
    m_requestedSignals.records.resize(static_cast<std::size_t>(command.signals_size()));
    for (const zav::protobuf::SignalSpec& signalSpec : command.signals()) {
        const int index = m_requestedSignals.count;
        if (BindRequestedSignal(signalSpec.signalkey(), signalSpec.maximumsamples(), m_requestedSignals, index, true)) {
            m_requestedSignals.records[static_cast<std::size_t>(index)].signalSpec =
                std::make_unique<zav::protobuf::SignalSpec>(signalSpec);
            ++m_requestedSignals.count;
        } else {
            response.add_nonexistentsignals()->CopyFrom(signalSpec);
        }
    }
}

CTVKUIThread::CReplyReading::CReplyReading(CTVKUIThread& connection)
    : m_connection(connection), m_outermost(!connection.m_replyReading)
{
    if (m_outermost)
        connection.m_replyReading.emplace(connection.m_dataModel->OpenedMeasurement(),
                                          connection.IsOfflineState(connection.m_dataModel->GetState()));
}

CTVKUIThread::CReplyReading::~CReplyReading()
{
    if (m_outermost)
        m_connection.m_replyReading.reset();
}

void CTVKUIThread::GetSignalData(zav::protobuf::SignalData& data, S_SignalTable& table, int index, int first,
                                 int last, bool advance)
{
    const CReplyReading reading(*this);
    S_SignalRecord& record = table.records[static_cast<std::size_t>(index)];
    if (record.custom) {
        GetDataCustom(data, record);
        return;
    }
    if (record.buffer == nullptr || record.handler == nullptr) {
        GetDataUnbound(data, record);
        return;
    }
    const bool ranged = first >= 0 && last >= 0;
    // A stored measurement's signals are bound with their sample count as maximum: a range stops at the
    // last stored record.
    if (record.maximum > 0 && last >= record.maximum)
        last = record.maximum - 1;
    const bool stored = reading.MayLoad();
    const bool steps = IsStepRing(record.domain, record.buffer);
    if (stored && ranged && steps) {
        GetStoredRange(data, record, first, last);
        return;
    }
    if (stored)
        PrepareStoredRecords(record, first, last);
    const int heldFirst = record.buffer->GetFirst();
    int newest = record.buffer->GetLast();
    if (record.state != nullptr)
        newest = std::min(newest, record.state->GetTo(record.handlerIndex));
    int start = record.cursor + 1;
    if (record.maximum > 0 && static_cast<int64_t>(newest) - record.cursor > record.maximum)
        start = std::max(newest - record.maximum + 1, heldFirst);
    if (ranged) {
        // The steps asked for whose values the ring holds already, and no others. An event buffer's records
        // are events, each sent once it is placed, whatever the range of the placed ones says.
        start = first;
        newest = steps ? std::min(last, newest) : last;
    }
    const int next = EncodeRecords(data, record, start, newest);
    // A reply that ended before the newest step leaves the rest for the next poll.
    if (advance)
        record.cursor = m_replyRoom.IsCut() ? std::min(newest, std::max(next, start) - 1) : newest;
}

bool CTVKUIThread::IsStepRing(const std::string& domain, const CDataVectorBuffer* buffer) const
{
    // The events of a domain live in buffers of their own, loaded whole with a stored measurement: their
    // indices are no steps.
    const int domainIndex = FindDomainIndex(domain);
    return domainIndex >= 0 && m_dataModel->Domains.items[domainIndex]->GetDataBuffer() == buffer;
}

void CTVKUIThread::GetStoredRange(zav::protobuf::SignalData& data, S_SignalRecord& record, int first, int last)
{
    // The ring holds a few hundred steps, a stored measurement thousands: a wider range is loaded and encoded
    // a ring's worth at a time, each part continuing the values of the one before. Loading a record past the
    // ring's newest appends up to two records, so a part leaves the ring room for them.
    last = std::min(last, GetDomainSampleCount(record.domain) - 1);
    const int part = std::max(1, record.buffer->GetCount() - kLoadAheadRecords);
    const auto partEnd = [&](int from) {
        return static_cast<int>(std::min<int64_t>(last, static_cast<int64_t>(from) + part - 1));
    };
    int to = partEnd(first);
    PrepareStoredRecords(record, first, to);
    int next = EncodeRecords(data, record, first, to);
    while (next == to + 1 && next <= last && static_cast<int64_t>(data.index()) == first) {
        const int from = next;
        to = partEnd(from);
        PrepareStoredRecords(record, from, to);
        try {
            next = AppendDataBuffer(data, record, from, to, nullptr);
        } catch (const Poco::Exception& exception) {
            throw ZavRuntimeException("ResponseSignalData::GetDataBuffer", exception);
        }
    }
}

void CTVKUIThread::PrepareStoredRecords(const S_SignalRecord& record, int first, int last)
{
    try {
        PrepareOfflineData(record.domain, record.buffer, first, last, record.handlerIndex);
    } catch (const Poco::Exception& exception) {
        throw ZavStoredRecordsUnread("ResponseSignalData::PrepareOfflineData", exception);
    }
}

int CTVKUIThread::EncodeRecords(zav::protobuf::SignalData& data, S_SignalRecord& record, int first, int last)
{
    try {
        return GetDataBuffer(data, record, first, last);
    } catch (const Poco::Exception& exception) {
        throw ZavRuntimeException("ResponseSignalData::GetDataBuffer", exception);
    }
}

void CTVKUIThread::ResponseNewSignalData(zav::protobuf::ResponseNewSignalData& response)
{
    const Poco::Timestamp started;
    const CReplyRoom::CReply bounded(m_replyRoom, kSignalReplyRoomBytes);
    const CReplyReading reading(*this);
    for (int i = 0; i < m_requestedSignals.count; ++i) {
        const S_SignalRecord& record = m_requestedSignals.records[static_cast<std::size_t>(i)];
        m_replyRoom.TakeForSignal(record.domain, record.signal);
        GetSignalData(*response.add_signaldata(), m_requestedSignals, i, -1, -1, true);
    }
    const SystemState state = m_dataModel->GetState();
    response.set_ismeasurementrunning(IsMeasureState(state) || IsPauseState(state));
    response.set_isbacktracking(std::trunc(m_dataModel->GetNumericValue(NumericValue::BackTracking)) != 0.0);
    const int64_t elapsedMs = ElapsedMs(started);
    if (elapsedMs >= kSlowPollMs)
        LogWithId(Poco::format("TVKUIThread::ResponseNewSignalData - %s : %s ms",
                               TextFormat::FormatDouble(m_dataModel->GetDistance()), std::to_string(elapsedMs)),
                  Poco::Message::PRIO_NOTICE);
}

bool CTVKUIThread::ResponseBufferedSignalDataRange(const zav::protobuf::RequestBufferedSignalRanges& request,
                                                   zav::protobuf::ResponseBufferedSignalDataRanges& response)
{
    const CReplyReading reading(*this);
    ClearBufferedRanges();
    m_bufferedRanges.records.resize(static_cast<std::size_t>(request.signalkeys_size()));
    for (const zav::protobuf::SignalKey& key : request.signalkeys()) {
        const int index = m_bufferedRanges.count;
        if (!BindRequestedSignal(key, -1, m_bufferedRanges, index, false))
            continue;
        const S_SignalRecord& record = m_bufferedRanges.records[static_cast<std::size_t>(index)];
        const S_ValidRange held = HeldRange(record);
        const int32_t from = held.from;
        const int32_t to = held.to;
        zav::protobuf::SignalDataRange* range = response.add_signaldataranges();
        range->mutable_signalkey()->CopyFrom(key);
        // Signed into unsigned: "no valid values" (-1) arrives as 2^64-1, as the GUI expects.
        range->set_startindex(static_cast<uint64_t>(static_cast<int64_t>(from)));
        range->set_stopindex(static_cast<uint64_t>(static_cast<int64_t>(to)));
        LogWithId(Poco::format("ResponseBufferedSignalDataRange: %d. %s:%s (%s- %s)", index, key.domain(),
                               key.signalid(), std::to_string(from), std::to_string(to)),
                  Poco::Message::PRIO_NOTICE);
        ++m_bufferedRanges.count;
    }
    const SystemState state = m_dataModel->GetState();
    const bool running = IsMeasureState(state) || IsPauseState(state);
    response.set_ismeasurementrunning(running);
    return running;
}

S_ValidRange CTVKUIThread::HeldRange(const S_SignalRecord& record)
{
    // A record without a buffer state holds no step: the online domain's live values go to a poll alone, and
    // the events of a domain that keeps none are always empty. A range named for them (step 0) would be
    // answered with nothing, so they name none, as a signal without a valid value does.
    if (record.state == nullptr || record.buffer == nullptr)
        return S_ValidRange();
    // Both ends from one update of the data thread, never a start of one range with the end of another.
    S_ValidRange held = record.state->GetRange(record.handlerIndex);
    // A signal that no step gave a value names no range, whatever start its state was given.
    if (held.to < 0)
        return S_ValidRange();
    // The valid values of records the ring has given up are gone: the range is what the ring still holds.
    held.from = std::max(held.from, record.buffer->GetFirst());
    held.to = std::min(held.to, record.buffer->GetLast());
    if (held.from < 0 || held.from > held.to)
        return S_ValidRange();
    return held;
}

void CTVKUIThread::ResponseSignalData(const zav::protobuf::RequestSignalData& request,
                                      zav::protobuf::ResponseSignalData& response)
{
    const Poco::Timestamp started;
    const CReplyRoom::CReply bounded(m_replyRoom, kSignalReplyRoomBytes);
    const CReplyReading reading(*this);
    LogWithId("***", Poco::Message::PRIO_NOTICE);
    for (const zav::protobuf::SignalDataRange& range : request.signaldataranges()) {
        // A reply that is full ends with the range it was cut in; the GUI asks on from there.
        if (m_replyRoom.IsCut())
            break;
        const int index = FindSignalRecord(range.signalkey(), m_bufferedRanges, m_bufferedRanges.count);
        LogWithId(Poco::format("SendResponseSignalData: %d. %s:%s (%s - %s)", index, range.signalkey().domain(),
                               range.signalkey().signalid(), std::to_string(range.startindex()),
                               std::to_string(range.stopindex())),
                  Poco::Message::PRIO_NOTICE);
        if (index < 0)
            continue;
        m_replyRoom.TakeForSignal(range.signalkey().domain(), range.signalkey().signalid());
        zav::protobuf::SignalData* data = response.add_signaldata();
        const int first = StepOf(range.startindex());
        const int last = StepOf(range.stopindex());
        S_SignalRecord& record = m_bufferedRanges.records[static_cast<std::size_t>(index)];
        try {
            GetSignalData(*data, m_bufferedRanges, index, first, last, false);
        } catch (const ZavStoredRecordsUnread& exception) {
            m_dataModel->LogException(Poco::format("ResponseSignalData: %d", index), exception);
            // Values up to a failed read would pass for the range's values ending there.
            AnswerWithoutValues(*data, record, first);
            TellUnreadValues(record, first, last, exception);
        } catch (const Poco::Exception& exception) {
            m_dataModel->LogException(Poco::format("ResponseSignalData: %d", index), exception);
            // An entry is sent as far as it was filled, and never without its key.
            if (!data->has_signalkey())
                AnswerWithoutValues(*data, record, first);
        }
    }
    if (m_replyRoom.IsCut()) {
        m_replyRoom.DescribeCut(*response.mutable_failurereason());
        LogWithId("ResponseSignalData - " + m_replyRoom.CutText(), Poco::Message::PRIO_NOTICE);
    }
    LogWithId("...", Poco::Message::PRIO_NOTICE);
    m_dataModel->GetState();
    LogWithId(Poco::format("TVKUIThread::ResponseSignalData - %s : %s ms",
                           TextFormat::FormatDouble(m_dataModel->GetDistance()), std::to_string(ElapsedMs(started))),
              Poco::Message::PRIO_NOTICE);
}

void CTVKUIThread::AnswerWithoutValues(zav::protobuf::SignalData& data, S_SignalRecord& record, int first)
{
    data.Clear();
    GetDataUnbound(data, record);
    data.set_index(static_cast<uint64_t>(static_cast<int64_t>(first)));
}

void CTVKUIThread::TellUnreadValues(const S_SignalRecord& record, int first, int last, const Poco::Exception& failure)
{
    const std::string text =
        Poco::format("ResponseSignalData - the values of %s:%s asked for steps %d to %d cannot be read and are sent "
                     "without values: %s",
                     record.domain, record.signal, first, last, CDataModel::MessageForNotification(failure));
    LogWithId(text, Poco::Message::PRIO_WARNING);
    m_dataModel->AddNotification(text, kNotificationWarning, "", ExceptionMessageChain(failure));
}

void CTVKUIThread::PrepareOfflineData(const std::string& domain, CDataVectorBuffer* buffer, int first, int last,
                                      int handlerIndex)
{
    if (!IsStepRing(domain, buffer))
        return;
    // A range is cut at the stored records, so that a GUI asking for a huge range cannot keep the
    // connection loading nothing for hours. No step lies before 0: a poll's "no record" (-1) loads nothing,
    // where a load would move the ring back to a step that holds no stored values.
    last = std::min(last, GetDomainSampleCount(domain) - 1);
    const int domainIndex = FindDomainIndex(domain);
    for (int index = std::max(first, 0); index <= last; ++index)
        m_dataModel->LoadDomainSignal(domainIndex, index, handlerIndex);
}

int CTVKUIThread::GetDomainSampleCount(const std::string& domain)
{
    const int count = m_dataModel->GetDomainRecordCount(FindDomainIndex(domain));
    return count == -1 ? 0 : count;
}

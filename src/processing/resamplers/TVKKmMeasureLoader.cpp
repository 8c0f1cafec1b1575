#include "TVKKmMeasureLoader.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/SystemStateCode.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"
#include "model/DataModel.h"
#include "model/ZAVNotification.h"
#include "processing/Domain.h"
#include "processing/DomainSavers.h"
#include "storage/Saver.h"
#include "storage/TVKLoader.h"
#include "storage/fields/DamagedFileCopy.h"
#include "storage/fields/EventsFileReader.h"
#include "storage/fields/LoaderField.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>

namespace {

const int32_t kRuntimeVariable = 3;
const int kProgressEveryRecords = 100;

// Why the stored events.xml was not read whole: the parser's words, or for a file read event by event (whose
// parser failed first at the first damage alone) the events left out, each with its reason.
std::string UnreadReason(const EventsFileReader::Result& read)
{
    std::string reason = read.extent == EventsFileReader::Extent::EventByEvent ? "" : read.reason;
    for (const SeparateEvents::UnreadElement& element : read.unread)
        reason += (reason.empty() ? "" : "\n\t") + element.place + ": " + element.reason;
    return reason;
}

// What the operator is told of a stored events.xml that the replay did not read whole, naming the events left
// out; of one read whole, that a point measurement in it cannot be read.
std::string DamagedEventsText(const EventsFileReader::Result& read)
{
    std::string places;
    for (const SeparateEvents::UnreadElement& element : read.unread)
        places += (places.empty() ? "" : ", ") + element.place;
    const std::string leftOut = places.empty() ? "" : " (" + places + " cannot be read)";
    switch (read.extent) {
    case EventsFileReader::Extent::UpToCut:
        return "CTVKKmMeasureLoader - Start - events.xml is cut short" + leftOut + ": it is written anew by the replay";
    case EventsFileReader::Extent::EventByEvent:
        return "CTVKKmMeasureLoader - Start - events.xml cannot be read whole" + leftOut +
               ": it is written anew by the replay";
    case EventsFileReader::Extent::Nothing:
        return "CTVKKmMeasureLoader - Start - events.xml cannot be read: it is written anew by the replay";
    case EventsFileReader::Extent::Whole:
        break;
    }
    return "CTVKKmMeasureLoader - Start - a point measurement of events.xml cannot be read: the replay does not "
           "keep it";
}

}  // namespace

CTVKKmMeasureLoader::CTVKKmMeasureLoader(CClock& clock) : CTVKKmResampler(clock) {}

CTVKKmMeasureLoader::~CTVKKmMeasureLoader()
{
    CloseLoader();
}

void CTVKKmMeasureLoader::SetEventFactory(CEventFactory* factory)
{
    if (factory == nullptr)
        throw ZavLoaderException("Loader - EventFactory - incorrect ");
    m_eventFactory = factory;
}

void CTVKKmMeasureLoader::Start()
{
    CTVKKmResampler::Start();
    OpenLoader();
}

void CTVKKmMeasureLoader::Stop()
{
    CTVKKmResampler::Stop();
    if (m_loader != nullptr)
        m_loader->Stop();
}

void CTVKKmMeasureLoader::CloseLoader()
{
    delete m_loader;
    m_loader = nullptr;
}

void CTVKKmMeasureLoader::OpenLoader()
{
    CloseLoader();
    const std::string path = GetDataModel()->GetMeasurementPath();
    m_loader = new CTVKLoader();
    m_loader->Init(GetDataModel(), GetOutputBuffer());
    m_loader->SetDomain(GetDomain());
    // A chain without GUI event buffer replays without the GUI's events instead of refusing to start.
    if (m_guiEventBuffer != nullptr)
        m_loader->SetGuiEventBuffer(m_guiEventBuffer);
    m_loader->SetEventFactory(m_eventFactory);
    m_loader->SetDataDir(path);
    m_loader->SetFlags(true, false, true);
    // The replay writes the stored events anew: an event it cannot read would be lost with the file that held it.
    m_loader->SetKeepFilesOfUnreadEvents(true);
    m_loader->Start();
    m_recordCount = std::max(1, m_loader->GetRecordCount());
    m_replayedSteps = 0;
    m_replayFailed = false;
    // The GUI's status asks for the progress during the whole replay, also before its first record.
    GetDataModel()->SetVariable("ReEvalProgress", 0.0, "", kRuntimeVariable);
    m_storedSteps = CountStoredSteps(path);
    ReadStoredEvents(path);
}

int32_t CTVKKmMeasureLoader::CountStoredSteps(const std::string& path)
{
    CLoader signals;
    signals.Init(GetDataModel(), GetOutputBuffer());
    signals.SetDomain(GetDomain());
    signals.SetDataDir(path);
    signals.SetFlags(false, true, false);
    signals.CreateFields();
    int32_t steps = 0;
    for (int i = 0; i < signals.GetFieldCount(); ++i) {
        CLoaderField* field = signals.GetField(i);
        try {
            field->Open();
        } catch (const Poco::Exception& e) {
            // A file that is there and cannot be opened or read (a FIFO or a directory under its name included)
            // tells nothing of the steps it holds: the replay cannot know where it may end, and ends here.
            if (DataFile::UnreadFileIn(e) != nullptr)
                throw;
            // A signal file without a readable head is written anew by the replay and holds no step of its own.
            continue;
        }
        steps = std::max(steps, field->GetRecordCount());
        field->Close();
    }
    return steps;
}

void CTVKKmMeasureLoader::ReadStoredEvents(const std::string& path)
{
    // The replay writes events.xml anew from the stored channels, the GUI's event file and the point
    // measurements of the stored one; a stored one that cannot be read whole loses what it does not hold,
    // and the operator learns that it was damaged.
    m_pointMeasurements.Clear();
    pugi::xml_document document;
    // Read through the stored folder the replay holds, as the copy of a damaged file is: no folder swapped in
    // since the replay reached its own puts another file's bytes in the measurement.
    bool stored = true;
    const EventsFileReader::Result read = EventsFileReader::Read(
        [&] {
            try {
                return m_loader->ReadWhole("events.xml");
            } catch (const Poco::FileNotFoundException&) {
                stored = false;
                throw;
            }
        },
        document);
    std::string reason = UnreadReason(read);
    if (read.eventList && m_eventFactory != nullptr)
        for (const std::string& unread : m_pointMeasurements.Read(read, *m_eventFactory))
            reason += (reason.empty() ? "" : "\n\t") + unread;
    if (read.extent == EventsFileReader::Extent::Whole && reason.empty())
        return;
    std::string text = DamagedEventsText(read);
    // What the damaged file still holds is kept beside it, in the replay's set, so that the copy appears
    // only with the files that replace it.
    if (stored)
        text += "; the damaged file is kept as " +
                DamagedFileCopy::Keep(path, "events.xml", GetDataModel()->GetStagedFiles()) +
                " when the replay completes";
    LogAt(Poco::Message::PRIO_WARNING, [&] { return text + "\n\t" + reason; });
    GetDataModel()->AddNotification(text, kNotificationWarning, "", reason);
}

void CTVKKmMeasureLoader::EndReplay()
{
    CDataModel* model = GetDataModel();
    if (m_replayedSteps < m_storedSteps) {
        // Rewriting the signal files now would cut the measurement short: the run ends in an error, and the
        // saver, never told the run is complete, leaves every stored file as it was.
        const std::string reason = Poco::format(
            "CTVKKmMeasureLoader - replay - the channel files end after %d of the %d steps that the signal files "
            "hold%s",
            static_cast<int>(m_replayedSteps), static_cast<int>(m_storedSteps), ShortestChannelText());
        LogAt(Poco::Message::PRIO_ERROR, [&] { return reason; });
        model->AddNotification("The stored channels end before the measurement: no stored file is changed!",
                               kNotificationError, "", reason);
        model->ChangeState(SystemState::Error);
        return;
    }
    for (CSaver* saver : DomainSavers(*model))
        saver->MarkRunComplete();
    model->ChangeState(SystemState::RecalculateStop);
}

std::string CTVKKmMeasureLoader::ShortestChannelText() const
{
    const CLoaderField* shortest = nullptr;
    for (int i = 0; m_loader != nullptr && i < m_loader->GetFieldCount(); ++i) {
        const CLoaderField* field = m_loader->GetField(i);
        if (field != nullptr && field->GetArchiveCode() != 0 &&
            (shortest == nullptr || field->GetRecordCount() < shortest->GetRecordCount()))
            shortest = field;
    }
    if (shortest == nullptr)
        return "";
    return Poco::format(" (%s holds %d)", shortest->GetFileName(), static_cast<int>(shortest->GetRecordCount()));
}

void CTVKKmMeasureLoader::InitDataVectorData()
{
    ClearAggregates();
    std::vector<long>& marks = MarkIndices();
    marks.clear();
    marks.reserve(GetResamplingMap().size());
    CDataVectorBufferState* state = GetOutputState();
    for (const auto& row : GetResamplingMap())
        marks.push_back(state != nullptr ? state->IndexOf(row.second.second) : -1);
}

bool CTVKKmMeasureLoader::SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First,
                                       int& vnx2Last)
{
    (void)first;
    (void)last;
    (void)vnx1First;
    (void)vnx1Last;
    (void)vnx2First;
    (void)vnx2Last;
    return true;
}

bool CTVKKmMeasureLoader::ProcessResampling()
{
    if (m_replayFailed)
        return false;
    bool result = false;
    try {
        StampNow(kCallStart);
        m_pending = 1;
        result = DomainCreate(GetOutputBuffer(), m_firstSample, m_lastSample, 2, true);
    } catch (const Poco::Exception& e) {
        LogAt(Poco::Message::PRIO_NOTICE,
              [&] { return Poco::format("CTVKKmMeasureLoader::Process->Error :%s", e.displayText()); });
        FailReplay(e);
    }
    return result;
}

void CTVKKmMeasureLoader::FailReplay(const Poco::Exception& failure)
{
    // A step left out would move every later one a step back (and a read of the stored files that failed
    // leaves them standing at different steps): the run ends in an error, and the saver, never told the run
    // is complete, leaves every stored file as it was.
    m_replayFailed = true;
    const std::string reason =
        Poco::format("CTVKKmMeasureLoader - replay - step %d cannot be made from the stored measurement: %s",
                     static_cast<int>(m_replayedSteps), CDataModel::MessageForNotification(failure));
    LogAt(Poco::Message::PRIO_ERROR, [&] { return reason; });
    CDataModel* model = GetDataModel();
    model->AddNotification("A step of the stored measurement cannot be replayed: no stored file is changed!",
                           kNotificationError, "", reason);
    model->ChangeState(SystemState::Error);
}

void CTVKKmMeasureLoader::TransferChannels(CDataVectorBuffer* source, int first, int last, CDataVector& record)
{
    (void)first;
    (void)last;
    if (source == nullptr)
        return;
    if (m_loader == nullptr)
        throw ZavLoaderException("CTVKKmMeasureLoader::TransferChannels - no stored measurement is open!");
    try {
        m_loader->LoadNextInto(&record);
    } catch (const ZavLoaderNoDataWarning&) {
        // The stop places what still waits at the last step.
        if (CDataVectorBuffer* events = GetDataModel()->GetEventBuffer())
            m_pointMeasurements.InsertAll(*events);
        EndReplay();
        // The record under construction never becomes visible: its reservation is withdrawn, so the commit
        // that follows fails. Every stored record stays in the buffer for the chain and the saver.
        CDataVectorBuffer* output = GetOutputBuffer();
        if (output != nullptr)
            output->Cancel(record.GetAbsIndex());
        return;
    }
    ++m_replayedSteps;
    if (CDataVectorBuffer* events = GetDataModel()->GetEventBuffer())
        m_pointMeasurements.InsertUpTo(record.GetAbsIndex(), *events);
    double start = 0.0;
    int64_t index = -1;
    GetDomainIndex(GetDomainStart(), start, index);
    SetTrackPosition(GetDomainStart(), index, start);
    m_valueAtCompletion = GetDomainStart();
    PublishProgress(record.GetAbsIndex());
}

void CTVKKmMeasureLoader::PublishProgress(int recordIndex)
{
    if (recordIndex % kProgressEveryRecords != 0)
        return;
    OnProgressStep(1);
    const double progress = static_cast<double>(recordIndex) / m_recordCount * 100.0;
    GetDataModel()->SetVariable("ReEvalProgress", progress, "", kRuntimeVariable);
    Poco::Logger& progressLog = Poco::Logger::get("ZavStd");
    if (progressLog.getLevel() >= Poco::Message::PRIO_NOTICE)
        progressLog.notice(Poco::format("#__%s%%", Poco::NumberFormatter::format(progress, 2)));
}

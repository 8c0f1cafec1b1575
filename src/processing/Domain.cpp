/*
 * Runs one domain's stages in a fixed order: the resampler decides whether there is a record, then
 * the processor and the saver follow for that record. The lifecycle calls and the reading of a
 * stored measurement go through RunStages, which puts the domain's name on a Poco failure. A
 * domain must pass Init before its stages can work, and the resampling texts may be set before or
 * after a resampler is linked. For a stored measurement, Open precedes the Load calls and Close
 * ends them; Start, Open and Close also empty the buffer while its clear flag is set.
 */
#include "Domain.h"

#include "DataProcessorBase.h"
#include "Resampler.h"

#include "storage/Loader.h"
#include "storage/Saver.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/FirstFailure.h"
#include "core/TextFormat.h"
#include "core/UnitConverter.h"
#include "core/ZavException.h"
#include "model/DataModel.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/NumberParser.h>

#include <chrono>
#include <limits>

namespace {

// The stop's failure, raised or told, named by the domain.
const char* const kStopErrorFormat = "Domain '%s' - Process error during stop";

// The steady clock never runs backwards, so a stage time taken as the difference of two calls
// cannot turn negative when the PC's wall clock is adjusted.
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The format must hold exactly one %s, which the domain's name fills. Only Poco exceptions are
// wrapped; an exception of another type passes through unchanged. A return inside the stages ends
// just the lambda, so callers hand results out through captured references.
template <typename Stages>
void CDomain::RunStages(const char* errorFormat, Stages stages)
{
    try {
        stages();
    } catch (const Poco::Exception& e) {
        throw ZavDataProcessException(Poco::format(errorFormat, m_name), e);
    }
}

void CDomain::Reset()
{
    m_dataModel = nullptr;
    m_segment = nullptr;
    m_buffer = nullptr;
    m_info = nullptr;
    m_resampler = nullptr;
    m_processor = nullptr;
    m_saver = nullptr;
    m_resampled = true;
    m_clearBuffer = true;
    m_listed = true;
}

void CDomain::Init(const std::string& name, CDataModel* dataModel, CDataVectorBuffer* buffer, CResampler* resampler,
                   CDataProcessorBase* processor, CSaver* saver, CLoader* loader)
{
    // Checked before a member is assigned, so a refused Init leaves the domain as it was; the text
    // therefore uses the argument and not m_name.
    if (dataModel == nullptr || buffer == nullptr)
        throw ZavDataProcessException(Poco::format("Domain '%s' - init - incorrect inicialization!", name));
    m_name = name;
    m_dataModel = dataModel;
    m_buffer = buffer;
    m_info = buffer->GetInfo();
    m_resampler = resampler;
    m_processor = processor;
    m_saver = saver;
    m_loader = loader;
    // The stages are told their domain only after all links are stored, so one that looks back at
    // the domain finds it complete.
    if (m_resampler != nullptr)
        m_resampler->SetDomain(this);
    if (m_saver != nullptr)
        m_saver->SetDomain(this);
    if (m_loader != nullptr)
        m_loader->SetDomain(this);
}

void CDomain::SetResamplingParams(const std::string& signal, const std::string& method, const std::string& unit,
                                  const std::string& step)
{
    // Kept even without a resampler, because SetResampler hands these texts to one linked later.
    m_resamplingSignal = signal;
    m_resamplingMethod = method;
    m_unit = unit;
    m_step = step;
    if (m_resampler != nullptr)
        m_resampler->SetResamplingParams(signal, method, unit, step);
}

void CDomain::SetResampler(CResampler* resampler)
{
    m_resampler = resampler;
    if (m_resampler == nullptr)
        return;
    m_resampler->SetResamplingParams(m_resamplingSignal, m_resamplingMethod, m_unit, m_step);
    m_resampler->SetDomain(this);
}

double CDomain::GetSamplingStep() const
{
    // NaN cannot be mistaken for a real step, but it fails every ordinary comparison, so a caller
    // has to test for it explicitly.
    double step = 0.0;
    if (!Poco::NumberParser::tryParseFloat(m_step, step))
        return std::numeric_limits<double>::quiet_NaN();
    return UnitConverter::ToUnit(m_unit, step);
}

std::string CDomain::GetSamplingStepText() const
{
    double step = 0.0;
    if (!Poco::NumberParser::tryParseFloat(m_step, step))
        return m_step;
    return TextFormat::FormatDouble(UnitConverter::ToUnit(m_unit, step));
}

void CDomain::Start()
{
    // The stages start one after the other, and the first that throws keeps the later ones from
    // starting; Stop, in contrast, still goes on to the rest.
    RunStages("Domain '%s'- Process error during start", [this] {
        ClearDataBuffer();
        if (m_resampler != nullptr)
            m_resampler->Start();
        if (m_processor != nullptr)
            m_processor->Start();
        if (m_saver != nullptr)
            m_saver->Start();
    });
}

void CDomain::Stop()
{
    RunStages(kStopErrorFormat, [this] {
        // A stage's failure beyond the first is told here, named as the raised one is: only the first is raised.
        CFirstFailure failure([this](const std::exception_ptr& later) {
            if (m_dataModel != nullptr)
                m_dataModel->TellStopFailure(Poco::format(kStopErrorFormat, m_name), later);
        });
        // Each stage is stopped through the collector, so a resampler that fails does not keep the
        // processor and the saver from stopping. The first failure is raised only after all have
        // had their turn.
        if (m_resampler != nullptr)
            failure.Run([this] { m_resampler->Stop(); });
        if (m_processor != nullptr)
            failure.Run([this] { m_processor->Stop(); });
        if (m_saver != nullptr)
            failure.Run([this] { m_saver->Stop(); });
        failure.RaiseIfAny();
    });
}

bool CDomain::Process()
{
    bool produced = false;
    RunStages("Domain '%s'- Process error", [this, &produced] {
        // Summed in locals and copied to the members after the loop, so a stage that throws leaves
        // the times of the previous step in place.
        int64_t resamplerUs = 0;
        int64_t processorUs = 0;
        int64_t saverUs = 0;
        // A data thread slowed down (a loaded PC) finds several finished domains waiting: they are made in
        // this one call, each followed by the processor and the saver as if it had come alone (the saver
        // writes the record that leaves the full ring once per record made), so the records are those of
        // an unhurried run. The bound lets the data thread still turn to its requests.
        for (int made = 0; made < kMaxRecordsPerProcess; ++made) {
            // Compared with the newest index after the stages have run, to see whether the buffer
            // really grew. With 100 finished domains waiting and the buffer growing each time,
            // this call makes 64 records and leaves 36 for the next.
            const int newestBefore = m_buffer != nullptr ? m_buffer->GetLast() : -1;
            const int64_t r0 = NowUs();
            // Without a resampler this is false at once, so the processor and the saver never run
            // and Process returns false.
            const bool madeRecord = m_resampler != nullptr && m_resampler->Process();
            const int64_t r1 = NowUs();
            resamplerUs += r1 - r0;
            if (!madeRecord)
                break;
            produced = true;
            if (m_processor != nullptr)
                m_processor->Process();
            const int64_t r2 = NowUs();
            processorUs += r2 - r1;
            if (m_saver != nullptr) {
                m_saver->Process();
                saverUs += NowUs() - r2;
            }
            // A resampler that reports a record without adding one to the buffer has nothing more waiting.
            if (m_buffer == nullptr || m_buffer->GetLast() == newestBefore || !m_resampler->IsBehind())
                break;
        }
        // Without a saver stage its time is exactly 0, so the total is the sum of the stages that ran.
        m_resamplerTimeUs = resamplerUs;
        m_processorTimeUs = processorUs;
        m_saverTimeUs = saverUs;
        m_totalTimeUs = resamplerUs + processorUs + saverUs;
    });
    return produced;
}

bool CDomain::IsBehind() const
{
    return m_resampler != nullptr && m_resampler->IsBehind();
}

void CDomain::Pause()
{
    RunStages("Domain '%s'- Process error during pause", [this] {
        if (m_resampler != nullptr)
            m_resampler->Pause();
    });
}

void CDomain::Resume()
{
    RunStages("Domain '%s' - Process error during resume", [this] {
        if (m_resampler != nullptr)
            m_resampler->Resume();
    });
}

void CDomain::Rewrite()
{
    RunStages("Domain '%s' - Process error during rewrite", [this] {
        if (m_resampler != nullptr)
            m_resampler->Rewrite();
    });
}

bool CDomain::Open()
{
    ClearDataBuffer();
    bool opened = false;
    RunStages("Domain '%s' - Process error during open", [this, &opened] {
        // Without a loader or a data model the answer stays false, though the buffer has already
        // been emptied. True means that the loader's Start returned without throwing.
        if (m_loader == nullptr || m_dataModel == nullptr)
            return;
        // The directory has to be set before Start, which opens the measurement found there.
        m_loader->SetDataDir(m_dataModel->GetMeasurementPath());
        m_loader->Start();
        opened = true;
    });
    return opened;
}

void CDomain::Close()
{
    RunStages("Domain '%s' - Process error during close", [this] {
        if (m_loader != nullptr)
            m_loader->Stop();
        ClearDataBuffer();
    });
}

void CDomain::Load(int recordIndex)
{
    RunStages("Domain '%s' - Process error during load", [this, recordIndex] {
        SeekDataBuffer(recordIndex);
        if (m_loader != nullptr)
            m_loader->LoadIndex(recordIndex, recordIndex);
    });
}

void CDomain::LoadSignal(int recordIndex, int handlerIndex)
{
    // Load wraps its own failures, so it is called outside RunStages; inside, the same error would
    // be wrapped twice.
    if (handlerIndex < 0) {
        Load(recordIndex);
        return;
    }
    RunStages("Domain '%s' - Process error during load", [this, recordIndex, handlerIndex] {
        SeekDataBuffer(recordIndex);
        if (m_loader != nullptr)
            m_loader->LoadSignalIndex(recordIndex, recordIndex, handlerIndex);
    });
}

int CDomain::GetRecordCount() const
{
    // The -1 keeps a domain that cannot read a stored measurement apart from an opened one that
    // holds 0 records.
    return m_loader != nullptr ? m_loader->GetRecordCount() : -1;
}

void CDomain::GetTimes(int64_t& total, int64_t& resampler, int64_t& processor, int64_t& saver) const
{
    total = m_totalTimeUs;
    resampler = m_resamplerTimeUs;
    processor = m_processorTimeUs;
    saver = m_saverTimeUs;
}

Poco::Logger& CDomain::GetLogger()
{
    // The lookup is done once and the pointer kept, so a logger given later through SetLogger
    // still replaces it.
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return *m_logger;
}

void CDomain::ClearDataBuffer()
{
    // With the flag off, the records survive Start, Open and Close alike.
    if (m_buffer != nullptr && m_clearBuffer)
        m_buffer->Reset();
}

// An index from first to last matches no branch and leaves the ring untouched. With records 10 to
// 20 held, index 15 changes nothing, while index 5 restarts the ring at 5 and clears its state.
void CDomain::SeekDataBuffer(int recordIndex)
{
    if (m_buffer == nullptr)
        return;
    const int first = m_buffer->GetFirst();
    const int last = m_buffer->GetLast();
    if (first == -1 || last == -1) {
        // An empty ring: the requested index becomes the only record held.
        m_buffer->Append();
        m_buffer->Restart(recordIndex);
    } else if (recordIndex < first) {
        m_buffer->Restart(recordIndex);
        if (m_buffer->GetState() != nullptr)
            m_buffer->GetState()->Clear();
    } else if (recordIndex > last) {
        for (int i = 0; i < recordIndex - last + 1; ++i)
            m_buffer->Append();
    }
}

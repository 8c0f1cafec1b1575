// The trolley's data model as the GUI connection tests need it: the real catalogue and event handling,
// with a small chain of the tests' own (the segment "TVK" with the distance domain "TVK" over the main
// step record, the domain "PointMeasurement" and the event buffers), in a data folder of its own.
#pragma once

#include "trolley/TVKDataModel.h"
#include "trolley/TVKDataVector.h"

#include "core/DataHandler.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "model/DataEvent.h"
#include "model/Segment.h"
#include "processing/Domain.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace guitest {

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A root folder with the data folder layout and the shipped configurations, removed with the fixture.
class DataFolder {
public:
    DataFolder() : m_root(Poco::TemporaryFile::tempName())
    {
        const char* source = std::getenv("TVK_SOURCE_DIR");
        const std::string shipped = std::string(source != nullptr ? source : TVK_REPO_DIR) + "/data/default/";
        for (const char* folder : {"log", "measurement", "postprocess", "data", "lib", "temp"})
            Poco::File(m_root + "/" + folder).createDirectories();
        for (const char* mode : {"measurement", "postprocess"})
            std::ofstream(m_root + "/" + mode + "/cfg_zav.xml", std::ios::binary)
                << ReadText(shipped + mode + "/cfg_zav.xml");
    }
    ~DataFolder() { Poco::File(m_root).remove(true); }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
};

class GuiTestModel : public CTVKDataModel {
public:
    static constexpr int kStepRecords = 64;
    static constexpr int kEventRecords = 8;

    void InitMeasChain() override { BuildChain(); }
    void InitEvalChain() override { BuildChain(); }
    void InitProcChain() override { BuildChain(); }
    void InitCalibChain() override { BuildChain(); }
    void StartDistance() override {}
    // What a measurement's start does with the operator's events, without the rest of a run.
    void StartTakingEvents() { StartRunDistance(); }

    CDataVectorBuffer& MainBuffer() { return *m_mainBuffer; }
    CDomain& MainDomain() { return *m_mainDomain; }

    // Appends one step record and marks every handler valid up to it.
    int AppendStep()
    {
        const int index = m_mainBuffer->Append();
        CDataVectorBufferState* state = m_mainBuffer->GetState();
        if (state->GetFrom(0) < 0)
            state->SetAllFrom(index);
        state->SetAllTo(index);
        return index;
    }
    // Writes one value of a signal into a record, by the signal's value type.
    template <typename T>
    void WriteValue(int index, const std::string& symbol, int valueNumber, T value)
    {
        CDataHandler* handler = GetMainVectorInfo().FindBySymbol(symbol);
        std::memcpy(m_mainBuffer->Get(index)->GetDataAt(handler->GetValueOffset()) + valueNumber * sizeof(T), &value,
                    sizeof(T));
    }

private:
    static CDataVectorBuffer* MakeEventBuffer(CDataVectorInfo& layout)
    {
        auto* buffer = new CDataVectorBuffer();
        buffer->Init(new CDataEvent[kEventRecords], kEventRecords, true, &layout);
        return buffer;
    }

    void BuildChain()
    {
        SetEventBuffer(MakeEventBuffer(GetEventsVectorInfo()));
        SetGuiEventBuffer(MakeEventBuffer(GetGuiEventVectorInfo()));
        SetFileEventBuffer(MakeEventBuffer(GetFileEventVectorInfo()));
        SetPointMeasurementEventBuffer(MakeEventBuffer(GetPointMeasurementEventsVectorInfo()));
        m_mainBuffer = std::make_unique<CDataVectorBuffer>();
        m_mainBuffer->Init(new CTVKDataVector[kStepRecords], kStepRecords, true, &GetMainVectorInfo());
        m_pmBuffer = std::make_unique<CDataVectorBuffer>();
        m_pmBuffer->Init(new CTVKDataVector[2], 2, true, &GetPointMeasurementVectorInfo());
        m_mainDomain = std::make_unique<CDomain>();
        m_mainDomain->Init("TVK", this, m_mainBuffer.get(), nullptr, nullptr);
        m_pmDomain = std::make_unique<CDomain>();
        m_pmDomain->Init("PointMeasurement", this, m_pmBuffer.get(), nullptr, nullptr);
        m_segment = std::make_unique<CSegment>();
        m_segment->Init("TVK", this, 6);
        m_segment->AddDomain(m_mainDomain.get());
        m_segment->AddDomain(m_pmDomain.get());
        Segments.SetCapacity(1);
        Segments.Add(m_segment.get());
        Domains.SetCapacity(6);
        Domains.Add(m_mainDomain.get());
        Domains.Add(m_pmDomain.get());
    }

    std::unique_ptr<CDataVectorBuffer> m_mainBuffer;
    std::unique_ptr<CDataVectorBuffer> m_pmBuffer;
    std::unique_ptr<CDomain> m_mainDomain;
    std::unique_ptr<CDomain> m_pmDomain;
    std::unique_ptr<CSegment> m_segment;
};

// A model of the run mode in its own data folder, initialised and brought to HwStandBy.
struct ModelInFolder {
    explicit ModelInFolder(RunMode mode = MEAS)
    {
        model.SetRunMode(mode);
        model.SetRootDir(folder.Root());
        model.Init();
        model.ChangeState(SystemState::HwStandBy);
        model.GetState();
    }
    DataFolder folder;
    GuiTestModel model;
};

}  // namespace guitest

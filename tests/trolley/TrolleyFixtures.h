// Helpers of the trolley model tests: a data folder of its own holding the shipped configuration, a
// capture of the model's log lines, and a trolley model whose chain builders make only what the model's
// own operations need of a chain (the segment "TVK" with its distance domain over the main catalogue, and
// small event buffers), so the model's own operations are tested without the full chain and its rings of
// 100000 events.
#pragma once

#include "trolley/TVKDataModel.h"
#include "trolley/TVKDataVector.h"
#include "support/SourceFolder.h"

#include "model/DataEvent.h"
#include "model/Segment.h"
#include "processing/Domain.h"
#include "storage/Saver.h"

#include "core/DataVectorBuffer.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/TemporaryFile.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trolleytest {

// The message of the Poco exception the action raises, or "" when it raises none.
inline std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return "";
}

inline std::unique_ptr<Poco::Exception> ExceptionOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Poco::Exception& e) {
        return std::unique_ptr<Poco::Exception>(e.clone());
    }
    return nullptr;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The shipped configuration of a mode folder ("measurement" or "postprocess").
inline std::string ShippedCfgZav(const std::string& modeFolder)
{
    return ReadText(SourceFolder() + "/data/default/" + modeFolder + "/cfg_zav.xml");
}

// A root folder with the data folder layout and the shipped cfg_zav.xml, removed with the fixture.
class DataFolder {
public:
    DataFolder() : m_root(Poco::TemporaryFile::tempName())
    {
        for (const char* folder : {"log", "measurement", "postprocess", "data", "lib", "temp"})
            Poco::File(m_root + "/" + folder).createDirectories();
        Write("measurement/cfg_zav.xml", ShippedCfgZav("measurement"));
        Write("postprocess/cfg_zav.xml", ShippedCfgZav("postprocess"));
    }
    ~DataFolder() { Poco::File(m_root).remove(true); }
    const std::string& Root() const { return m_root; }
    void Write(const std::string& relativePath, const std::string& text) const
    {
        std::ofstream(m_root + "/" + relativePath, std::ios::binary) << text;
    }

private:
    std::string m_root;
};

// Collects the lines of one logger while it lives.
class LogCapture : public Poco::Channel {
public:
    explicit LogCapture(const std::string& loggerName) : m_logger(Poco::Logger::get(loggerName))
    {
        m_previousChannel = m_logger.getChannel();
        m_previousLevel = m_logger.getLevel();
        m_logger.setChannel(this);
        m_logger.setLevel(Poco::Message::PRIO_TRACE);
        duplicate();  // the logger holds a reference; the test owns the object
    }
    ~LogCapture() override
    {
        m_logger.setChannel(m_previousChannel);
        m_logger.setLevel(m_previousLevel);
    }
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({message.getPriority(), message.getText()});
    }
    std::vector<std::pair<int, std::string>> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    int Count(const std::string& part) const
    {
        int count = 0;
        for (const auto& line : Lines())
            count += line.second.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    Poco::Logger& m_logger;
    Poco::Channel* m_previousChannel = nullptr;
    int m_previousLevel = 0;
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};

// Records that the chain builders make for the model's own operations; few, so the tests stay light.
constexpr int kTestStepRecords = 4;
constexpr int kTestEventRecords = 8;

class ChainedTrolleyModel : public CTVKDataModel {
public:
    // What a measurement's start and stop do with the operator's events, without the rest of a run.
    void StartTakingEvents() { StartRunDistance(); }
    using CTVKDataModel::StopTakingEvents;

    void InitMeasChain() override
    {
        builtChains.push_back("MEAS");
        BuildCommon();
        SetFileEventBuffer(MakeEventBuffer(GetFileEventVectorInfo()));
        SetGuiEventBuffer(MakeEventBuffer(GetGuiEventVectorInfo()));
        SetPointMeasurementEventBuffer(MakeEventBuffer(GetPointMeasurementEventsVectorInfo()));
    }
    void InitEvalChain() override
    {
        builtChains.push_back("EVAL");
        BuildCommon();
        SetEvalEventBuffer(MakeEventBuffer(GetEventsVectorInfo()));
    }
    void InitProcChain() override
    {
        builtChains.push_back("PROC");
        BuildCommon();
    }
    void InitCalibChain() override
    {
        builtChains.push_back("CALIB");
        BuildCommon();
    }

    // The distance keeper needs a running chain; these tests start no measurement data.
    void StartDistance() override {}

    CDomain& MainDomain() { return *m_domain; }
    // Gives the distance domain a saver, whose store flags the mode switch sets.
    void AttachSaver(CSaver& saver)
    {
        saver.Init(this, m_mainBuffer.get());
        m_domain->Init("TVK", this, m_mainBuffer.get(), m_domain->GetResampler(), nullptr, &saver, nullptr);
    }
    CSegment& MainSegment() { return *m_segment; }
    CDataVectorBuffer& MainBuffer() { return *m_mainBuffer; }
    using CTVKDataModel::SetLiveResampler;
    using CTVKDataModel::SetMeasureLoader;

    std::vector<std::string> builtChains;

private:
    static CDataVectorBuffer* MakeEventBuffer(CDataVectorInfo& layout)
    {
        auto* buffer = new CDataVectorBuffer();
        buffer->Init(new CDataEvent[kTestEventRecords], kTestEventRecords, true, &layout);
        return buffer;
    }

    void BuildCommon()
    {
        SetEventBuffer(MakeEventBuffer(GetEventsVectorInfo()));
        m_mainBuffer = std::make_unique<CDataVectorBuffer>();
        m_mainBuffer->Init(new CTVKDataVector[kTestStepRecords], kTestStepRecords, true, &GetMainVectorInfo());
        m_domain = std::make_unique<CDomain>();
        m_domain->Init("TVK", this, m_mainBuffer.get(), nullptr, nullptr);
        m_segment = std::make_unique<CSegment>();
        m_segment->Init("TVK", this, 6);
        m_segment->AddDomain(m_domain.get());
        Segments.SetCapacity(1);
        Segments.Add(m_segment.get());
        Domains.SetCapacity(6);
        Domains.Add(m_domain.get());
    }

    std::unique_ptr<CDataVectorBuffer> m_mainBuffer;
    std::unique_ptr<CDomain> m_domain;
    std::unique_ptr<CSegment> m_segment;
};

// A model of the run mode, given a data folder and initialised.
template <typename Model>
void PrepareModel(Model& model, RunMode mode, const DataFolder& folder)
{
    model.SetRunMode(mode);
    model.SetRootDir(folder.Root());
    model.Init();
}

}  // namespace trolleytest

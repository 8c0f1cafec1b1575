// Helpers of the application tests: a data folder, a supervision thread of the tests' own that serves a
// small data model until Quit or a stop request, and console keys played from a script once the core is
// ready, so that no key depends on timing.
#pragma once

#include "platform/ConsoleKeys.h"
#include "threads/CoreSupervisor.h"

#include "core/SystemStateCode.h"
#include "model/DataModel.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace apptest {

const char* const kCfgWithLevels =
    "<?xml version=\"1.0\"?>\n<CFGZAVvNET><Cfg><DebugMeas>3</DebugMeas><DebugBRX>7</DebugBRX></Cfg></CFGZAVvNET>\n";

class DataFolder {
public:
    DataFolder() : m_root(Poco::TemporaryFile::tempName())
    {
        for (const char* folder : {"log", "measurement", "postprocess", "data", "lib", "temp"})
            Poco::File(m_root + "/" + folder).createDirectories();
        Write("measurement/cfg_zav.xml", kCfgWithLevels);
        Write("postprocess/cfg_zav.xml", kCfgWithLevels);
        Poco::File(m_root + "/locks").createDirectories();
        setenv("TVK_LOCK_DIR", (m_root + "/locks").c_str(), 1);
    }
    ~DataFolder()
    {
        unsetenv("TVK_LOCK_DIR");
        Poco::File(m_root).remove(true);
    }
    const std::string& Root() const { return m_root; }
    void Write(const std::string& relativePath, const std::string& text) const
    {
        std::ofstream(m_root + "/" + relativePath, std::ios::binary) << text;
    }
    void Remove(const std::string& relativePath) const { Poco::File(m_root + "/" + relativePath).remove(true); }

private:
    std::string m_root;
};

// Serves a data model in HwStandBy until the state Quit or a stop request.
class TestSupervisor : public CCoreSupervisor, public Poco::Runnable {
public:
    // The state the core reaches after start-up (HwStandBy, or an error state).
    explicit TestSupervisor(SystemState reached = SystemState::HwStandBy) : m_reached(reached) {}

    void SetRunMode(RunMode mode) override { m_mode = mode; }
    void SetDataPath(const std::string& path) override { m_path = path; }
    CDataModel* GetDataModel() override { return m_published.load(); }
    void StopSupervision() override { m_stop = true; }
    Poco::Runnable& GetRunnable() override { return *this; }

    void run() override
    {
        m_model = std::make_unique<CDataModel>();
        m_model->SetRunMode(m_mode);
        m_model->SetRootDir(m_path);
        m_model->Init();
        m_model->ChangeState(SystemState::HwStandBy);
        m_model->GetState();
        if (m_reached != SystemState::HwStandBy)
            m_model->ChangeState(m_reached);
        m_model->GetState();
        m_published = m_model.get();
        // A re-processing ends at once, as the data thread ends one over an empty measurement.
        for (SystemState state = m_model->GetState(); !m_stop && state != SystemState::Quit;
             state = m_model->GetState()) {
            if (state == SystemState::Recalculate)
                m_model->ChangeState(SystemState::RecalculateStop);
            Poco::Thread::sleep(5);
        }
        stoppedByRequest = m_stop.load();
    }

    std::atomic<bool> stoppedByRequest{false};
    RunMode m_mode = MEAS;

private:
    SystemState m_reached;
    std::string m_path;
    std::unique_ptr<CDataModel> m_model;
    std::atomic<CDataModel*> m_published{nullptr};
    std::atomic<bool> m_stop{false};
};

// Hands out its keys one by one, the first only once ready() says so.
class ScriptedKeys : public CConsoleKeys {
public:
    ScriptedKeys(std::string keys, std::function<bool()> ready) : m_keys(std::move(keys)), m_ready(std::move(ready))
    {
    }
    // Typed at a terminal in whose foreground the core runs.
    Reach KeyReach() override { return Reach::Foreground; }
    bool KeyPressed() override { return m_next < m_keys.size() && m_ready(); }
    int ReadKey() override { return KeyPressed() ? static_cast<unsigned char>(m_keys[m_next++]) : -1; }
    // Called before each key is handed out; lets a test check what the previous key did.
    std::size_t KeysRead() const { return m_next; }

private:
    std::string m_keys;
    std::function<bool()> m_ready;
    std::size_t m_next = 0;
};

}  // namespace apptest

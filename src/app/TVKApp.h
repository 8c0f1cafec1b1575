// The application object of TVK-Core: the command line, the checks before anything starts (mode switch,
// single-instance lock of the mode, data folder, log levels of cfg_zav.xml), the main log and its banner,
// then the supervision thread on a thread of its own and the console loop of the mode on the first
// thread. Start-up failures go to standard error, since no log exists yet, and into a log of the refused
// start's own where the data folder already holds the log folder (LogStartRefusal).
#pragma once

#include "core/RunMode.h"

#include <Poco/LocalDateTime.h>
#include <Poco/Util/Application.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CConsoleKeys;
class CCoreSupervisor;
class CSingleInstanceLock;

class TVKApp : public Poco::Util::Application {
public:
    using SupervisorFactory = std::function<std::unique_ptr<CCoreSupervisor>()>;

    static constexpr const char* kProgramName = "TVK-Core";
    static constexpr const char* kCommandName = "TVK-Core.exe";
    static constexpr const char* kAppVersion = "1.0.0.959";
    static constexpr const char* kScmVersion = "e12647715eb7";
    static constexpr const char* kBuildTimestamp = "2016-05-30T15:16:48";

    // The factory makes the supervision thread's object once every check has passed.
    explicit TVKApp(SupervisorFactory supervisorFactory);
    ~TVKApp() override;

    // The console keys; standard input unless set before run.
    void SetKeySource(std::unique_ptr<CConsoleKeys> keys);

    bool IsHelpRequested() const { return m_helpRequested; }
    int GetDebugMeas() const { return m_debugMeas; }
    int GetDebugBRX() const { return m_debugBRX; }
    int GetDebugTQS() const { return m_debugTQS; }
    const std::string& GetInputPath() const { return m_inputPath; }
    const std::string& GetDataPath() const { return m_dataPath; }
    RunMode GetRunMode() const { return m_runMode; }
    const Poco::LocalDateTime& GetStartTime() const { return m_startTime; }
    // "%s-%s%s.%s.log" of the program name, the mode text, the suffix (".BRX", ".TQS" or none) and the
    // stamp of this start's logs, in the log folder of the data folder: the start time, with "_2", "_3", ...
    // once the main log was made when the start time's own was taken (StartLogStamp).
    std::string GetLogFilePath(const std::string& suffix) const;

    // The lock name of a mode: "TVK03_" and the mode text, CALIB sharing the name of MEAS.
    static std::string InstanceLockName(RunMode mode);

    // Writes the reason of a start refused before its log was made (said on standard error already) into a
    // main log of this start's own, after its banner, where the log can be named and lies in a folder the
    // operator set up: the mode is known and the data folder holds its log folder. Elsewhere (no mode switch,
    // no data folder, one without a log folder) nothing is written and no folder is made.
    void LogStartRefusal(const std::string& reason);

protected:
    void initialize(Poco::Util::Application& self) override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    void handleOption(const std::string& name, const std::string& value) override;
    int main(const std::vector<std::string>& args) override;

private:
    void handleHelp(const std::string& name, const std::string& value);
    void handleMeas(const std::string& name, const std::string& value);
    void handleEval(const std::string& name, const std::string& value);
    void handleProc(const std::string& name, const std::string& value);
    void handleCalib(const std::string& name, const std::string& value);

    // The options and the console keys of every mode, on standard output.
    void PrintHelp();
    // arguments: what the command line held besides options; each one refuses the start, naming it.
    int RunChecked(const std::vector<std::string>& arguments);
    // The error text of the data-folder check, empty when the folder is usable.
    std::string ResolveDataPath();
    // The data folder from /appdata_path, else TVK_PATH, made absolute; empty when neither gives one.
    void TakeDataPath();
    // The error text of reading the log levels, empty when they were read.
    std::string LoadLogLevels();
    // Makes the main log of this start, a file of its own, and opens the main logger on it.
    void OpenMainLog();
    // Creates the main log file under the first free stamp; its path.
    std::string CreateMainLog();
    std::string StartTimeStamp() const;
    std::string LogFilePath(const std::string& suffix, const std::string& stamp) const;
    void WriteBanner();
    std::string CommandLine() const;
    // The start-failure message of the mode with the error text.
    std::string RefusalText(const std::string& errorText) const;
    int StartFailure(const std::string& errorText);

    bool m_helpRequested = false;
    int m_debugMeas = 6;
    int m_debugBRX = 4;
    int m_debugTQS = 4;
    std::string m_inputPath;
    std::string m_dataPath;
    RunMode m_runMode = MEAS;
    bool m_modeGiven = false;
    Poco::LocalDateTime m_startTime;
    // Set once the main log is made; until then the start time's own stamp.
    std::string m_logStamp;
    std::string m_commandName = kCommandName;
    // Taken once and held, locked, until the process ends.
    std::unique_ptr<CSingleInstanceLock> m_instanceLock;
    SupervisorFactory m_supervisorFactory;
    std::unique_ptr<CConsoleKeys> m_keys;
};

// The process entry: the framework's option processing (an error there is said on standard error, and in a log
// of its own where LogStartRefusal can write one, and gives 78), then run.
int RunTVKCore(TVKApp& app, const std::vector<std::string>& arguments);

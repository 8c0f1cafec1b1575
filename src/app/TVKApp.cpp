#include "TVKApp.h"

#include "ConsoleLoop.h"
#include "LogFileChannel.h"
#include "StartLogStamp.h"
#include "WarningChannel.h"

#include "core/Clock.h"
#include "core/DataFolders.h"
#include "core/MissingFile.h"
#include "core/NormalPath.h"
#include "core/XmlCfg.h"
#include "datafiles/DataFile.h"
#include "platform/ConsoleKeys.h"
#include "platform/SingleInstanceLock.h"
#include "platform/StopSignals.h"
#include "threads/CoreSupervisor.h"

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/SplitterChannel.h>
#include <Poco/Thread.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionSet.h>

#include <pugixml.hpp>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>
#include <iostream>
#include <utility>

namespace {

const std::string kBannerRule(79, '%');

// Said below the refusal of a start that names words that are no options, or no mode switch: Unix habits such as
// --help or -h are no options to this program, whose options are written the Windows way.
std::string OptionsHint(const std::vector<std::string>& arguments)
{
    std::string hint;
    for (const std::string& argument : arguments)
        hint += (hint.empty() ? "Not an option: '" : ", '") + argument + "'";
    if (!hint.empty())
        hint += ". ";
    return hint + "Options start with a slash: /meas, /eval, /proc or /calib selects the mode; /help lists them all.";
}

// The ways other programs are asked for their help, which are no options of this one.
bool IsUnixHelpRequest(const std::string& argument)
{
    return argument == "--help" || argument == "-help" || argument == "-h" || argument == "-?";
}

// The Windows console's "en-US": en_US.UTF-8 where the system has it, else C.UTF-8; the numbers of the
// C runtime stay in the "C" notation.
void SetConsoleLocale()
{
    if (std::setlocale(LC_ALL, "en_US.UTF-8") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
}

// A thread of the core that still runs (one in a read of a hung disk) uses the model and the loggers: the
// process ends without destroying them, once every log line written so far has reached its file.
[[noreturn]] void EndLeavingThreadsRunning(int exitCode)
{
    std::vector<std::string> loggers;
    Poco::Logger::names(loggers);
    for (const std::string& name : loggers)
        if (Poco::Channel::Ptr channel = Poco::Logger::get(name).getChannel())
            channel->close();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace

TVKApp::TVKApp(SupervisorFactory supervisorFactory) : m_supervisorFactory(std::move(supervisorFactory))
{
    // Options are written the Windows way: /name, /name:value or /name=value.
    setUnixOptions(false);
}

TVKApp::~TVKApp() = default;

void TVKApp::SetKeySource(std::unique_ptr<CConsoleKeys> keys)
{
    m_keys = std::move(keys);
}

std::string TVKApp::InstanceLockName(RunMode mode)
{
    return "TVK03_" + RunModeToText(mode == CALIB ? MEAS : mode);
}

std::string TVKApp::GetLogFilePath(const std::string& suffix) const
{
    return LogFilePath(suffix, m_logStamp.empty() ? StartTimeStamp() : m_logStamp);
}

std::string TVKApp::StartTimeStamp() const
{
    return Poco::DateTimeFormatter::format(m_startTime, "%Y%m%d_%H%M%S");
}

std::string TVKApp::LogFilePath(const std::string& suffix, const std::string& stamp) const
{
    return GetLogDir(m_dataPath) +
           Poco::format("%s-%s%s.%s.log", std::string(kProgramName), RunModeToText(m_runMode), suffix, stamp);
}

void TVKApp::initialize(Poco::Util::Application& self)
{
    loadConfiguration();
    Poco::Util::Application::initialize(self);
}

void TVKApp::defineOptions(Poco::Util::OptionSet& options)
{
    Poco::Util::Application::defineOptions(options);
    using Poco::Util::Option;
    using Poco::Util::OptionCallback;
    options.addOption(Option("help", "h", "display help information on command line arguments")
                          .required(false)
                          .repeatable(false)
                          .callback(OptionCallback<TVKApp>(this, &TVKApp::handleHelp)));
    options.addOption(Option("meas", "m", "start as meas core")
                          .required(false)
                          .repeatable(false)
                          .callback(OptionCallback<TVKApp>(this, &TVKApp::handleMeas)));
    options.addOption(Option("eval", "e", "start as evaluate processor")
                          .required(false)
                          .repeatable(false)
                          .callback(OptionCallback<TVKApp>(this, &TVKApp::handleEval)));
    options.addOption(Option("proc", "p", "start as batch processor")
                          .required(false)
                          .repeatable(false)
                          .callback(OptionCallback<TVKApp>(this, &TVKApp::handleProc)));
    options.addOption(Option("calib", "c", "start as calib core")
                          .required(false)
                          .repeatable(false)
                          .callback(OptionCallback<TVKApp>(this, &TVKApp::handleCalib)));
    options.addOption(
        Option("input", "i", "input measure").required(false).repeatable(false).argument("input", true));
    options.addOption(Option("appdata_path", "a", "path to TVK_DATA directory")
                          .required(false)
                          .repeatable(false)
                          .argument("appdata_path", true));
}

void TVKApp::handleOption(const std::string& name, const std::string& value)
{
    Poco::Util::Application::handleOption(name, value);
    if (name == "input")
        m_inputPath = value;
    else if (name == "appdata_path")
        m_dataPath = value;
}

void TVKApp::handleHelp(const std::string&, const std::string&)
{
    m_helpRequested = true;
    PrintHelp();
    stopOptionsProcessing();
}

void TVKApp::PrintHelp()
{
    // POCO's help formatter writes Unix prefixes on Linux whatever style it is told; the options are read
    // the Windows way, so the help is written here in that way.
    std::cout << "usage: " << commandName() << " OPTIONS\n"
              << "TVK-Core - (TVK - merici vozík pro betonove trate)\n\n";
    for (const Poco::Util::Option& option : options()) {
        std::string name = "/" + option.fullName();
        if (option.takesArgument())
            name += ":" + option.argumentName();
        name += " (/" + option.shortName() + ")";
        std::cout << "  " << name << std::string(name.size() < 36 ? 36 - name.size() : 1, ' ') << option.description()
                  << "\n";
    }
    // The keys each mode's console acts on, beside what a GUI asks for over its link.
    const std::pair<const char*, RunMode> modes[] = {
        {"/meas", MEAS}, {"/eval", EVAL}, {"/proc", PROC}, {"/calib", CALIB}};
    for (const auto& mode : modes)
        std::cout << "\nConsole keys of " << mode.first << ":\n" << CConsoleLoop::KeyHelp(mode.second);
    std::cout << std::flush;
}

void TVKApp::handleMeas(const std::string&, const std::string&)
{
    m_runMode = MEAS;
    m_modeGiven = true;
}

void TVKApp::handleEval(const std::string&, const std::string&)
{
    m_runMode = EVAL;
    m_modeGiven = true;
}

void TVKApp::handleProc(const std::string&, const std::string&)
{
    m_runMode = PROC;
    m_modeGiven = true;
}

void TVKApp::handleCalib(const std::string&, const std::string&)
{
    m_runMode = CALIB;
    m_modeGiven = true;
}

int TVKApp::main(const std::vector<std::string>& arguments)
{
    if (m_helpRequested)
        return EXIT_NOINPUT;
    SetConsoleLocale();
    try {
        return RunChecked(arguments);
    } catch (const Poco::Exception& exception) {
        std::cerr << "Application Error: " << exception.displayText() << std::endl;
    } catch (...) {
        std::cerr << "Unknown application error!" << std::endl;
    }
    return EXIT_DATAERR;
}

std::string TVKApp::RefusalText(const std::string& errorText) const
{
    return Poco::format("Application '%s' in '%s' cannot be started!\n\t%s", m_commandName, RunModeToText(m_runMode),
                        errorText);
}

int TVKApp::StartFailure(const std::string& errorText)
{
    const std::string failure = RefusalText(errorText);
    std::cerr << failure << std::endl;
    LogStartRefusal(failure);
    return EXIT_CONFIG;
}

void TVKApp::LogStartRefusal(const std::string& reason)
{
    // The log's name holds the mode.
    if (!m_modeGiven)
        return;
    try {
        TakeDataPath();
        if (m_dataPath.empty())
            return;
        const Poco::File logFolder(GetLogDir(m_dataPath));
        if (!logFolder.exists() || !logFolder.isDirectory())
            return;
        Poco::Logger& logger = Poco::Logger::get("ZavLogger");
        const Poco::Channel::Ptr before = logger.getChannel();
        Poco::AutoPtr<CLogFileChannel> file(new CLogFileChannel(CreateMainLog()));
        logger.setChannel(file);
        WriteBanner();
        logger.fatal(reason);
        logger.setChannel(before);
        file->close();
    } catch (const Poco::Exception&) {
        // The refusal stands as said on standard error; a log that cannot be written changes nothing of it.
    }
}

int TVKApp::RunChecked(const std::vector<std::string>& arguments)
{
    // A Unix habit of asking for help gets the help, wherever it stands, and the start is refused as one
    // without a mode switch is.
    const bool unixHelp = std::any_of(arguments.begin(), arguments.end(), IsUnixHelpRequest);
    if (unixHelp)
        PrintHelp();
    if (!m_modeGiven) {
        std::cerr << Poco::format("Application '%s' cannot be started without 'mode' switch!", m_commandName)
                  << "\n\t" << OptionsHint(arguments) << std::endl;
        return EXIT_USAGE;
    }
    // Words that are no options would otherwise be dropped unseen, and the core would start as though the
    // operator had not typed them.
    if (unixHelp) {
        const std::string refusal = RefusalText(OptionsHint(arguments));
        std::cerr << refusal << std::endl;
        LogStartRefusal(refusal);
        return EXIT_USAGE;
    }
    if (!arguments.empty())
        return StartFailure(OptionsHint(arguments));
    if (m_instanceLock == nullptr)
        m_instanceLock = std::make_unique<CSingleInstanceLock>(InstanceLockName(m_runMode));
    if (!m_instanceLock->TryLock()) {
        const std::string openFailure = m_instanceLock->GetOpenFailure();
        if (!openFailure.empty())
            return StartFailure(openFailure);
        // The operator learns which lock stands in the way and the two ways past it.
        const std::string refusal =
            Poco::format("Application '%s' in '%s' mode already running, no multiple instances allowed!", m_commandName,
                         RunModeToText(m_runMode)) +
            "\n\t" +
            Poco::format("Another core holds the lock file %s: quit that core first, or start this one with %s naming a "
                         "lock folder of its own (the locks lie in %s, else in %s; /calib shares the lock of /meas).",
                         m_instanceLock->GetPath(), std::string(CSingleInstanceLock::kFolderVariable),
                         std::string(CSingleInstanceLock::kFolderVariable),
                         std::string(CSingleInstanceLock::kDefaultFolder));
        std::cerr << refusal << std::endl;
        LogStartRefusal(refusal);
        return EXIT_USAGE;
    }
    std::string error = ResolveDataPath();
    if (error.empty())
        error = LoadLogLevels();
    if (!error.empty())
        return StartFailure(error);

    OpenMainLog();
    WriteBanner();

    CConsoleLoop::S_Settings settings;
    settings.runMode = m_runMode;
    settings.inputPath = m_inputPath;
    settings.debugBRX = m_debugBRX;
    settings.debugTQS = m_debugTQS;
    settings.brxLogPath = GetLogFilePath(".BRX");
    settings.tqsLogPath = GetLogFilePath(".TQS");

    // Blocked before the supervision object exists (it starts its pool's threads at once), so that no thread
    // of the core ends the process on them. The batch processor has no quit key and keeps their usual effect.
    std::unique_ptr<CStopSignals> stopSignals;
    if (m_runMode != PROC)
        stopSignals = std::make_unique<CStopSignals>();
    std::unique_ptr<CCoreSupervisor> supervisor = m_supervisorFactory();
    supervisor->SetRunMode(m_runMode);
    supervisor->SetDataPath(m_dataPath);
    if (m_keys == nullptr)
        m_keys = std::make_unique<CConsoleKeys>();
    Poco::Thread supervisorThread;
    CConsoleLoop loop(settings, *supervisor, *m_keys, [&supervisorThread] { return supervisorThread.isRunning(); },
                      CClock::System());
    if (stopSignals != nullptr)
        loop.SetStopSignalSource([&stopSignals] { return stopSignals->Take(); });
    loop.CreateLoggers();
    supervisorThread.start(supervisor->GetRunnable());
    supervisorThread.setPriority(Poco::Thread::PRIO_LOW);

    bool ended = false;
    try {
        ended = loop.Run();
    } catch (...) {
        // The supervision thread must end before its object goes; the guard of main reports the error.
        supervisor->StopSupervision();
        supervisorThread.join();
        throw;
    }
    // A batch run that gave up, or a core that ended in an error, leaves the supervision thread waiting
    // for a Quit that will not come.
    if (!ended)
        supervisor->StopSupervision();
    supervisorThread.join();
    loop.ReportProcNotifications();
    const int exitCode = loop.WasStoppedByOperator() ? EXIT_TEMPFAIL : ended ? EXIT_OK : EXIT_DATAERR;
    if (supervisor->LeftThreadsRunning()) {
        // The terminal gets its modes back: the process ends without its destructors.
        m_keys.reset();
        EndLeavingThreadsRunning(exitCode);
    }
    return exitCode;
}

std::string TVKApp::ResolveDataPath()
{
    // The operator must learn which of the two gave the folder, and which folder of it is missing.
    const std::string source = m_dataPath.empty() ? "TVK_PATH" : "/appdata_path";
    TakeDataPath();
    if (m_dataPath.empty())
        return "The /appdata_path parameter or system enviroment variable 'TVK_PATH' is not specified.";
    const std::string unusable = WhyWorkDirsUnusable(m_dataPath, m_runMode);
    if (!unusable.empty())
        return Poco::format("The data path '%s' = %s is not valid! %s", source, m_dataPath, unusable);
    return "";
}

void TVKApp::TakeDataPath()
{
    if (m_dataPath.empty())
        m_dataPath = Poco::Environment::get("TVK_PATH", "");
    // Every folder and file of the run is built from this path, and /input is compared with it: made
    // absolute and folded once, here, a relative one is never joined to itself or read from another place.
    if (!m_dataPath.empty())
        m_dataPath = NormalPath::Absolute(m_dataPath);
}

std::string TVKApp::LoadLogLevels()
{
    const std::string path = GetCfgZavPath(m_dataPath, m_runMode);
    pugi::xml_document document;
    std::string bytes;
    bool missing = false;
    try {
        bytes = DataFile::ReadWhole(path);
    } catch (const Poco::FileNotFoundException&) {
        missing = true;  // the parser's own words follow for a missing file, and then that it is missing
    } catch (const Poco::Exception& e) {
        return Poco::format("Cannot open file '%s': %s", path, e.displayText());
    }
    // A missing file in the parser's own words, without opening the name once more outside the data folder's
    // rules.
    pugi::xml_parse_result result;
    result.status = pugi::status_file_not_found;
    if (!missing)
        result = document.load_buffer(bytes.data(), bytes.size());
    if (!result) {
        const char* description = result.description();
        return Poco::format("Cannot open file '%s' or file corrupted!\n\tOffset: %s, Message: %s, Position: %s", path,
                            std::to_string(result.offset),
                            std::string(description != nullptr ? description : "Unknown error"),
                            ReadLineBeforeOffset(path, result.offset)) +
               (missing ? MissingFile::Said(path) : std::string());
    }
    const pugi::xml_node root = document.child("CFGZAVvNET");
    if (!root)
        return Poco::format("Invalid format cfg_zav.xml : %s!", path);
    const pugi::xml_node cfg = XmlCfg::GetChild(root, "Cfg", "", path, false);
    if (cfg) {
        // Read as the configuration's load reads them, whole; a level that is none is refused naming the file.
        const XmlCfg::FileInReading reading(path);
        const XmlCfg::NumbersOf numbers(XmlCfg::NumberSource::Configuration);
        // Named as the configuration's load names its file; each level is kept in 16 bits, as the load keeps it.
        const std::string context = XmlCfg::AppendAttribute("Source", "cfg_zav.xml", "");
        const auto readLevel = [&](const char* name, int level) {
            return XmlCfg::GetChildInt16(cfg, name, static_cast<int16_t>(level), "", context, false, false);
        };
        m_debugMeas = readLevel("DebugMeas", m_debugMeas);
        m_debugBRX = readLevel("DebugBRX", m_debugBRX);
        m_debugTQS = readLevel("DebugTQS", m_debugTQS);
    }
    return "";
}

void TVKApp::OpenMainLog()
{
    Poco::File(GetLogDir(m_dataPath)).createDirectories();
    Poco::AutoPtr<Poco::Channel> file(new CLogFileChannel(CreateMainLog()));
    Poco::AutoPtr<Poco::SplitterChannel> splitter(new Poco::SplitterChannel);
    splitter->addChannel(file);
    splitter->addChannel(Poco::AutoPtr<Poco::Channel>(new Poco::ConsoleChannel(std::cout)));
    if (m_runMode == PROC)
        splitter->addChannel(Poco::AutoPtr<Poco::Channel>(
            new CWarningChannel(Poco::AutoPtr<Poco::Channel>(new Poco::ConsoleChannel(std::cerr)))));
    Poco::Logger& logger = Poco::Logger::get("ZavLogger");
    logger.setChannel(splitter);
    logger.setLevel(m_debugMeas);
}

std::string TVKApp::CreateMainLog()
{
    m_logStamp = StartLogStamp::CreateMainLog(StartTimeStamp(),
                                              [this](const std::string& stamp) { return LogFilePath("", stamp); });
    return GetLogFilePath("");
}

std::string TVKApp::CommandLine() const
{
    std::string line;
    const int count = config().getInt("application.argc", 0);
    for (int i = 1; i < count; ++i)
        line += config().getString(Poco::format("application.argv[%d]", i), "") + " ";
    return line;
}

void TVKApp::WriteBanner()
{
    Poco::Logger& logger = Poco::Logger::get("ZavLogger");
    logger.fatal("\n\n");
    logger.fatal(kBannerRule);
    logger.fatal(kCommandName);
    logger.fatal(Poco::format("APP Version    : %s", std::string(kAppVersion)));
    logger.fatal(Poco::format("SCM Version    : %s", std::string(kScmVersion)));
    logger.fatal(Poco::format("Build timestamp: %s", std::string(kBuildTimestamp)));
    logger.fatal("\n");
    logger.fatal(Poco::format("AppMode        : %s", RunModeToText(m_runMode)));
    logger.fatal(
        Poco::format("Start timestamp: %s", Poco::DateTimeFormatter::format(m_startTime, "%Y-%m-%d %H:%M:%S")));
    logger.fatal(Poco::format("Log file       : %s", GetLogFilePath("")));
    logger.fatal(Poco::format("Cmd line       : %s", CommandLine()));
    logger.fatal(kBannerRule);
}

int RunTVKCore(TVKApp& app, const std::vector<std::string>& arguments)
{
    try {
        app.init(arguments);
    } catch (const Poco::Exception& exception) {
        app.logger().log(exception);
        // Option processing stops at the faulty option: a mode switch or data folder after it is not known.
        app.LogStartRefusal(exception.displayText());
        return Poco::Util::Application::EXIT_CONFIG;
    }
    return app.run();
}

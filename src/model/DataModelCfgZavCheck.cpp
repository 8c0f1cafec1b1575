// Reading back a cfg_zav.xml that the core is about to put in place. The file is the one every later start
// of a core on this data folder loads: a file its own loader refuses would stop the calibration core and
// every measurement core until someone edits the XML by hand. So the candidate is loaded, before it
// replaces the old file, by the loader the cores use, in a fresh model built as each core that reads the
// file builds its own (the run mode decides the chain, and so which settings the loader looks at).

#include "DataModel.h"

#include "Channel.h"

#include "core/DataFolders.h"
#include "core/ExceptionChain.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileReplacement.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

#include <pugixml.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace {

const RunMode kRunModes[] = {MEAS, EVAL, PROC, CALIB};
const char* const kLevelledLoggers[] = {"ZavLogger", "BrxLogger", "TqsLogger"};

std::string FolderOf(const std::string& path)
{
    return Poco::Path(path).absolute().makeParent().toString(Poco::Path::PATH_UNIX);
}

// The modes whose core loads the cfg_zav.xml of the target's folder; a file elsewhere (an automatic
// calibration's result, which the operator may later accept as the configuration) is read as the running
// core reads its own.
std::vector<RunMode> ModesReading(const std::string& root, const std::string& targetPath, RunMode running)
{
    std::vector<RunMode> modes;
    const std::string targetFolder = FolderOf(targetPath);
    for (RunMode mode : kRunModes)
        if (FolderOf(GetCfgZavPath(root, mode)) == targetFolder)
            modes.push_back(mode);
    if (modes.empty())
        modes.push_back(running);
    return modes;
}

// A load applies the file's log levels to the process's loggers; a check must leave the running core's.
class LogLevelsKept {
public:
    LogLevelsKept()
    {
        for (const char* name : kLevelledLoggers)
            m_levels.push_back(Poco::Logger::get(name).getLevel());
    }
    ~LogLevelsKept()
    {
        for (std::size_t i = 0; i < m_levels.size(); ++i)
            Poco::Logger::get(kLevelledLoggers[i]).setLevel(m_levels[i]);
    }
    LogLevelsKept(const LogLevelsKept&) = delete;
    LogLevelsKept& operator=(const LogLevelsKept&) = delete;

private:
    std::vector<int> m_levels;
};

// A model made and dropped for a check must leave the process's model the current one.
class CurrentModelKept {
public:
    CurrentModelKept() : m_model(CurrentDataModel) {}
    ~CurrentModelKept() { CurrentDataModel = m_model; }
    CurrentModelKept(const CurrentModelKept&) = delete;
    CurrentModelKept& operator=(const CurrentModelKept&) = delete;

private:
    CDataModel* m_model;
};

// Raises the save's failure under way as the answer to a save says it: a loader's refusal as it stands, any
// other cause as "Cannot save" of the target.
[[noreturn]] void RaiseSaveFailure(const std::string& targetPath)
{
    try {
        throw;
    } catch (const ZavCfgException&) {
        throw;
    } catch (const Poco::Exception& e) {
        throw ZavRuntimeException(Poco::format("Cannot save '%s'!", targetPath), e);
    } catch (const std::exception& e) {
        // The loader's number parsing may raise the standard library's exceptions: a save is answered
        // whatever stopped it.
        throw ZavRuntimeException(Poco::format("Cannot save '%s'! %s", targetPath, std::string(e.what())));
    }
}

// Adds one to the count when it ends while the save holds the lock, that is, once the save composed.
class CountedOnceComposed {
public:
    CountedOnceComposed(const std::unique_lock<std::mutex>& lock, std::atomic<uint64_t>& count)
        : m_lock(lock), m_count(count)
    {
    }
    ~CountedOnceComposed()
    {
        if (m_lock.owns_lock())
            ++m_count;
    }
    CountedOnceComposed(const CountedOnceComposed&) = delete;
    CountedOnceComposed& operator=(const CountedOnceComposed&) = delete;

private:
    const std::unique_lock<std::mutex>& m_lock;
    std::atomic<uint64_t>& m_count;
};

}  // namespace

std::unique_ptr<CDataModel> CDataModel::CreateBlank() const
{
    // The base model has no devices, signals or segments of its own, so it could not read any real file.
    return nullptr;
}

void CDataModel::CheckCfgZavDocument(const std::string& candidatePath)
{
    const std::string bytes = DataFile::ReadWhole(candidatePath);
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size());
    if (!result || !document.child("CFGZAVvNET"))
        throw ZavCfgException(result ? "no CFGZAVvNET element" : result.description());
}

void CDataModel::ReplaceCfgZav(const std::string& targetPath, const std::string& text)
{
    ReplaceCfgZavWith(targetPath, [&text] { return S_ComposedCfgZav{text, {}}; });
}

void CDataModel::ReplaceCfgZavWith(const std::string& targetPath, const std::function<S_ComposedCfgZav()>& compose,
                                   const std::function<void()>& onPlaced)
{
    std::vector<S_ChannelKQ> meant;
    FileReplacement::S_Options options;
    options.root = GetRootDir();
    options.durable = true;
    options.checkStaged = [this, &targetPath, &meant](const std::string& staged) {
        CheckCfgZavLoads(staged, targetPath, meant);
    };
    // The load is kept out only once the other saves of the file let this one go: a save queued behind another
    // one (or behind another process) waits within the bound of a save, and holds up no load meanwhile.
    std::unique_lock<std::mutex> noLoadMeanwhile(m_cfgZavMutex, std::defer_lock);
    // Whatever a save came to once it composed (the file may be in place even when a later step failed), a load
    // that read the file meanwhile reads it again. Counted before the lock is let go.
    const CountedOnceComposed counted(noLoadMeanwhile, m_cfgZavReplacements);
    std::exception_ptr composeFailure;
    const auto composeAlone = [&] {
        noLoadMeanwhile.lock();
        try {
            S_ComposedCfgZav composed = compose();
            meant = std::move(composed.meant);
            return std::move(composed.text);
        } catch (...) {
            composeFailure = std::current_exception();
            throw;
        }
    };
    try {
        FileReplacement::ReplaceComposed(targetPath, composeAlone, options);
    } catch (...) {
        if (composeFailure)
            std::rethrow_exception(composeFailure);
        RaiseSaveFailure(targetPath);
    }
    if (onPlaced)
        onPlaced();
}

void CDataModel::CheckCfgZavLoads(const std::string& candidatePath, const std::string& targetPath,
                                  const std::vector<S_ChannelKQ>& meant)
{
    const LogLevelsKept levels;
    const CurrentModelKept current;
    for (RunMode mode : ModesReading(GetRootDir(), targetPath, GetRunMode())) {
        std::unique_ptr<CDataModel> fresh;
        try {
            fresh = CreateBlank();
            if (fresh == nullptr) {
                CheckCfgZavDocument(candidatePath);
                continue;
            }
            fresh->SetLogger(&GetLogger());
            fresh->SetRunMode(mode);
            fresh->SetRootDir(GetRootDir());
            fresh->m_checksCfgZav = true;
            fresh->Init();
            fresh->LoadCfg(candidatePath, "CFGZAVvNET", "cfg_zav.xml");
        } catch (const Poco::Exception& e) {
            throw ZavCfgException(Poco::format("cfg_zav.xml as saved would not load in the %s core: %s",
                                               RunModeToText(mode), ExceptionMessageChain(e)));
        }
        RequireMeantPairs(*fresh, meant, mode);
    }
}

void CDataModel::RequireMeantPairs(const CDataModel& loaded, const std::vector<S_ChannelKQ>& meant, RunMode mode)
{
    // Exactly what a core would calibrate with: the pair the loader made of the file's text, bit for bit.
    for (const S_ChannelKQ& channel : meant) {
        const CChannel* found = FindByName(loaded.Channels, channel.channel);
        const auto kq = found != nullptr ? std::dynamic_pointer_cast<CCalibrationTypeKQ>(found->ShareCalibration())
                                         : nullptr;
        const std::string saved = Poco::format("k='%s', q='%s'", TextFormat::FormatDouble(channel.kq.k),
                                               TextFormat::FormatDouble(channel.kq.q));
        if (kq == nullptr)
            throw ZavCfgException(Poco::format("cfg_zav.xml as saved would not calibrate Signal='%s' (Channel='%s') "
                                               "linearly in the %s core, though the save wrote %s for it!",
                                               channel.signal, channel.channel, RunModeToText(mode), saved));
        const S_KQ loadedPair = kq->GetKQ();
        if (loadedPair.k != channel.kq.k || loadedPair.q != channel.kq.q)
            throw ZavCfgException(Poco::format(
                "cfg_zav.xml as saved would give Signal='%s' (Channel='%s') k='%s', q='%s' in the %s core, not the %s "
                "the save wrote!",
                channel.signal, channel.channel, TextFormat::FormatDouble(loadedPair.k),
                TextFormat::FormatDouble(loadedPair.q), RunModeToText(mode), saved));
    }
}

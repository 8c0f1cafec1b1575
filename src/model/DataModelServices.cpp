// The data model's services between the big steps: the folders and name of the current measurement, plain
// files, lookups from a signal to its domain and segment, and the archive lists of a finished measurement.

#include "DataModel.h"

#include "DomainBase.h"
#include "Segment.h"
#include "Signal.h"

#include "core/DataFolders.h"
#include "core/MeasurementPath.h"
#include "core/NormalPath.h"
#include "core/DataVectorInfo.h"
#include "core/FirstFailure.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileReplacement.h"
#include "datafiles/FolderEntry.h"
#include "datafiles/FolderRemoval.h"
#include "storage/ArchiveManager.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <vector>

namespace {

const char* const kStampFormat = "%y%m%d%H%M%S";

// An entry is there under a name when it can be seen, whatever it is (a link is not followed): an archive written
// under the name would replace it. One that cannot be examined counts as none where a name is only proposed; the
// start that makes the folder looks again, and fails where a look fails (MakeOrOpenMeasurementFolder).
bool IsEntryThere(FolderEntry::Kind kind)
{
    return kind != FolderEntry::Kind::Absent && kind != FolderEntry::Kind::Unexaminable;
}

bool IsUnset(const Poco::LocalDateTime& stamp)
{
    return stamp.year() == 1970 && stamp.month() == 1 && stamp.day() == 1 && stamp.hour() == 0 &&
           stamp.minute() == 0 && stamp.second() == 0;
}

std::string ToForwardSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Whether the folded path lies in the folder (orSame: or is the folder itself); a path that still climbs
// ("..") above its start lies nowhere.
bool LiesIn(const std::vector<std::string>& path, const std::vector<std::string>& folder, bool orSame)
{
    if (path.size() < folder.size() || (path.size() == folder.size() && !orSame))
        return false;
    for (size_t i = 0; i < path.size(); ++i)
        if ((i < folder.size() && path[i] != folder[i]) || path[i] == "..")
            return false;
    return true;
}

}  // namespace

// Folders -----------------------------------------------------------------------------------------------

void CDataModel::SetRootDir(const std::string& root) { RootDir = root; }
std::string CDataModel::GetRootDir() const { return RootDir; }
std::string CDataModel::GetDataDir() const { return ::GetDataDir(RootDir); }
std::string CDataModel::GetLibDir() const { return ::GetLibDir(RootDir); }
std::string CDataModel::GetTempDir() const { return ::GetTempDir(RootDir); }
std::string CDataModel::GetModeDataDir() const { return ::GetModeDataDir(RootDir, GetRunMode()); }
std::string CDataModel::GetCfgZavPath() const { return ::GetCfgZavPath(RootDir, GetRunMode()); }

void CDataModel::RequireInsideDataFolder(const std::string& dir) const
{
    // Measurement folders arrive from GUI messages and stored files: whatever they say, the core only ever
    // works inside its own data folder.
    // A control character (a NUL above all) would cut the name short in the file calls that follow.
    for (unsigned char c : dir)
        if (c < 0x20 || c == 0x7f)
            throw ZavModelException("DataModel::SetMeasurementDir - the path holds a control character!", 1);
    const std::string dataDir = ToForwardSlashes(GetDataDir());
    const std::string candidate = ToForwardSlashes(dir);
    const bool absolute = candidate[0] == '/';
    const bool baseIsAbsolute = !dataDir.empty() && dataDir[0] == '/';
    const std::vector<std::string> base = NormalPath::Parts(dataDir);
    const std::vector<std::string> resolved = NormalPath::Parts(absolute ? candidate : dataDir + "/" + candidate);

    const bool comparable = !absolute || baseIsAbsolute;
    if (comparable && LiesIn(resolved, base, false))
        return;
    // The data folder's own folders (log, measurement, data/ itself, the data folder itself) are no way out
    // of it: they are refused for what they are, and only a name that leads elsewhere is called outside.
    const std::vector<std::string> root(base.begin(), base.end() - (base.empty() ? 0 : 1));
    if (comparable && !root.empty() && LiesIn(resolved, root, true))
        throw ZavModelException(Poco::format("DataModel::SetMeasurementDir - Path='%s' - not a measurement folder of "
                                             "this data folder: measurements are the folders in %s",
                                             dir, dataDir),
                                1);
    throw ZavModelException(Poco::format("DataModel::SetMeasurementDir - Path='%s' - outside the data folder!", dir), 1);
}

void CDataModel::CheckMeasurementDir(const std::string& dir) const
{
    if (!dir.empty())
        RequireInsideDataFolder(dir);
}

std::string CDataModel::FindStoredMeasurement(const std::string& name) const
{
    const std::string folder = MeasurementPath::Resolve(name, GetRootDir(), GetDataDir());
    CheckMeasurementDir(folder);
    MeasurementPath::RequireMeasurement(folder, name);
    return folder;
}

void CDataModel::SetMeasurementDir(const std::string& dir)
{
    CheckMeasurementDir(dir);
    std::lock_guard<std::mutex> lock(m_measurementDirMutex);
    MeasurementDir = dir;
}

std::string CDataModel::MeasurementDirOf() const
{
    std::lock_guard<std::mutex> lock(m_measurementDirMutex);
    return MeasurementDir;
}

std::string CDataModel::StartStampName(const Poco::LocalDateTime& start, int variant) const
{
    const std::string base = SystemName + "_" + Poco::DateTimeFormatter::format(start, kStampFormat);
    return variant <= 1 ? base : base + "_" + std::to_string(variant);
}

std::string CDataModel::NameFromStartStamp()
{
    const Poco::LocalDateTime start = GetStartTime();
    if (IsUnset(start))
        return "";
    std::lock_guard<std::mutex> lock(m_nameMutex);
    const Poco::Timestamp stamp = start.timestamp();
    if (stamp == m_namedStartStamp && m_stampNamesNothing)
        return "";
    if (stamp != m_namedStartStamp || m_startName.empty()) {
        // Until the folder is made, the name is the first one no folder or archive holds yet (an earlier
        // measurement may have started within the same second, or the clock was set back); making the folder
        // settles it.
        const auto kindInDataFolder = [this](const std::string& entry) {
            return FolderEntry::KindOf(GetDataDir() + entry);
        };
        int variant = 1;
        while (Poco::File(GetDataDir() + StartStampName(start, variant)).exists() ||
               ArchiveHoldsName(StartStampName(start, variant), kindInDataFolder))
            ++variant;
        m_namedStartStamp = stamp;
        m_startName = StartStampName(start, variant);
        m_startFolderCreated = false;
        m_stampNamesNothing = false;
    }
    return m_startName;
}

void CDataModel::LetStampNameNothing()
{
    const Poco::LocalDateTime start = GetStartTime();
    std::lock_guard<std::mutex> lock(m_nameMutex);
    m_namedStartStamp = start.timestamp();
    m_startName.clear();
    m_startFolderCreated = false;
    m_stampNamesNothing = true;
}

std::string CDataModel::CreateMeasurementFolder()
{
    const std::string path = MakeOrOpenMeasurementFolder();
    // A folder the run made is known from its making (MakeRunFolder). One chosen explicitly is written by its
    // path, and the folder that path leads to now is the one, in the data folder as the operator set it up. The
    // stop archives and removes that folder, whatever the path leads to by then.
    std::lock_guard<std::mutex> lock(m_nameMutex);
    if (!m_runFolderIdentity) {
        m_runDataFolderIdentity = FolderIdentity::At(DataFolderPath());
        m_runFolderIdentity = FolderIdentity::At(path);
    }
    return path;
}

std::shared_ptr<const CRunFolder> CDataModel::GetRunFolder() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_runFolder;
}

bool CDataModel::MakeRunFolder(const CFileDescriptor& dataFolder, const std::string& name)
{
    // Made in the data folder as it was opened, and opened in it: a data/ swapped meanwhile for a link does
    // not lead the run elsewhere. A folder put in the new one's place before it was opened is refused, and
    // nothing of the run records it: neither the stop nor the failed start's removal touches it.
    std::shared_ptr<const CRunFolder> made = CRunFolder::Make(dataFolder, name, GetDataDir() + name);
    if (made == nullptr)
        return false;
    m_runFolder = std::move(made);
    // The run knows its folder and the data folder it made it in (a link to another disk followed) by their open
    // descriptors: the stop finds them again only where they are still those folders.
    m_runFolderIdentity = m_runFolder->Identity();
    m_runDataFolderIdentity = m_runFolder->DataFolderIdentity();
    return true;
}

std::string CDataModel::MakeOrOpenMeasurementFolder()
{
    const Poco::LocalDateTime start = GetStartTime();
    if (!MeasurementDirOf().empty() || IsUnset(start)) {
        // A folder chosen explicitly, for example a stored measurement processed again into its own folder.
        const std::string path = GetMeasurementPath();
        Poco::File folder(path);
        // Only a folder this run made is removed when its start fails: one whose look fails may be there, and the
        // start fails, naming it and the reason, before it could take it for its own.
        const bool existed = DataFile::IsThere(path);
        folder.createDirectories();
        if (!existed) {
            std::lock_guard<std::mutex> lock(m_nameMutex);
            m_runCreatedFolder = path;
        }
        return path;
    }
    Poco::File(GetDataDir()).createDirectories();
    {
        std::lock_guard<std::mutex> lock(m_nameMutex);
        const Poco::Timestamp stamp = start.timestamp();
        if (stamp != m_namedStartStamp || !m_startFolderCreated) {
            // The data folder as the operator set it up, a link to another disk followed.
            const CFileDescriptor dataFolder(
                DataFile::OpenAtRetrying(AT_FDCWD, DataFolderPath(), O_RDONLY | O_DIRECTORY | O_NONBLOCK));
            if (!dataFolder.IsOpen())
                throw Poco::CreateFileException(DataFile::CallFailure("open", DataFolderPath(), errno));
            // Another core on the same data folder may start in the same second: the folder is made in the
            // step that fails when the name is taken, and then the next variant of the name is tried. A name
            // whose archive is there already (its folder removed by ArchiveAll 2) is taken too: the stop would
            // replace another run's only copy.
            // A name whose look fails may hold another run's archive, which this run's would replace: the start
            // fails, naming it and the reason, rather than take it for free.
            const auto kindInDataFolder = [this, &dataFolder](const std::string& entry) {
                return DataFile::SeenKind(FolderEntry::LookIn(dataFolder.Get(), entry), GetDataDir() + entry);
            };
            int variant = 1;
            while (ArchiveHoldsName(StartStampName(start, variant), kindInDataFolder) ||
                   !MakeRunFolder(dataFolder, StartStampName(start, variant)))
                ++variant;
            m_namedStartStamp = stamp;
            m_startName = StartStampName(start, variant);
            m_startFolderCreated = true;
            m_runCreatedFolder = GetDataDir() + m_startName;
        }
    }
    return GetMeasurementPath();
}

void CDataModel::RemoveFolderOfFailedStart()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(m_nameMutex);
        folder.swap(m_runCreatedFolder);
    }
    if (folder.empty())
        return;
    try {
        // Only a folder inside the data folder is ever removed whole, and only the one this run made.
        RequireInsideDataFolder(folder);
        const CReachedFolder reached = ReachRunFolder(folder);
        FolderRemoval::RemoveFrom(reached.Parent(), reached.Name(), reached.Path(), reached.Identity());
        GetLogger().notice(Poco::format("DataModel::RemoveFolderOfFailedStart - removed '%s'", folder));
    } catch (const Poco::Exception& exception) {
        GetLogger().warning(Poco::format("DataModel::RemoveFolderOfFailedStart - cannot remove '%s': %s", folder,
                                         exception.displayText()));
        // A folder gone already (the stop of the failed run archived and removed it, with ArchiveAll 2) leaves
        // the operator nothing to be told.
        if (dynamic_cast<const Poco::FileNotFoundException*>(&exception) == nullptr)
            AddExceptionNotification(Poco::format("The folder of the failed start was not removed: %s", folder),
                                     kNotificationWarning, "", exception);
    }
}

CReachedFolder CDataModel::ReachRunFolder(const std::string& folder) const
{
    std::optional<S_FolderIdentity> identity;
    std::optional<S_FolderIdentity> dataIdentity;
    {
        std::lock_guard<std::mutex> lock(m_nameMutex);
        identity = m_runFolderIdentity;
        dataIdentity = m_runDataFolderIdentity;
    }
    if (!identity || !dataIdentity)
        throw Poco::FileException(Poco::format("%s was neither made nor opened by this run", folder));
    // The names below the data folder are taken from the text, as the core made the folder's path: the data
    // folder itself is the operator's (it may be a link), and must be the one the run began in; everything below
    // it must be the folders the core made.
    const std::string data = DataFolderPath();
    const std::vector<std::string> names = NormalPath::PartsBelow(folder, data);
    if (names.empty())
        throw Poco::FileException(Poco::format("%s does not lie in the data folder %s", folder, data));
    return CReachedFolder::Reach(data, *dataIdentity, names, *identity);
}

std::shared_ptr<const CRunFolder> CDataModel::ReachStoredFolder(const std::string& folder) const
{
    // The data folder is the one its path leads to now, as the operator set it up (a link followed); below it
    // the folder is reached without following a link on the way, and must be the one its path leads to now.
    const std::string data = DataFolderPath();
    const std::vector<std::string> names =
        NormalPath::PartsBelow(NormalPath::Absolute(folder), NormalPath::Absolute(data));
    if (names.empty())
        throw Poco::FileException(Poco::format("%s does not lie in the data folder %s", folder, data));
    // The folder is looked at before data/: a folder that is gone (data/ gone with it) is the one a failure names.
    const S_FolderIdentity expected = FolderIdentity::At(folder);
    const S_FolderIdentity dataIdentity = FolderIdentity::At(data);
    const CReachedFolder reached = CReachedFolder::Reach(data, dataIdentity, names, expected);
    return std::make_shared<const CRunFolder>(reached, folder, dataIdentity);
}

bool CDataModel::RunHasAFolder() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_runFolderIdentity.has_value();
}

std::string CDataModel::DataFolderPath() const
{
    const std::string data = FolderEntry::WithoutTrailingSeparator(GetDataDir());
    return data.empty() ? "." : data;
}

std::string CDataModel::GetMeasurementName()
{
    const std::string dir = MeasurementDirOf();
    if (dir.empty())
        return NameFromStartStamp();
    Poco::Path path(ToForwardSlashes(dir), Poco::Path::PATH_UNIX);
    return path.depth() > 1 ? path.getFileName() : "";
}

std::string CDataModel::GetMeasurementPath()
{
    Poco::Path base(GetDataDir(), Poco::Path::PATH_UNIX);
    base.makeDirectory();
    const std::string dir = MeasurementDirOf();
    const std::string relative = dir.empty() ? GetMeasurementName() : ToForwardSlashes(dir);
    if (relative.empty())
        return base.toString(Poco::Path::PATH_UNIX);
    base.resolve(Poco::Path(relative, Poco::Path::PATH_UNIX));
    return base.toString(Poco::Path::PATH_UNIX);
}

std::string CDataModel::GetHeaderPath()
{
    Poco::Path path(GetMeasurementPath(), Poco::Path::PATH_UNIX);
    path.makeDirectory();
    path.setFileName("header.xml");
    return path.toString(Poco::Path::PATH_UNIX);
}

// Plain files -------------------------------------------------------------------------------------------

std::string CDataModel::LoadFile(const std::string& path)
{
    if (path.empty())
        return "";
    try {
        // A look that fails for another reason than absence is told, never taken for a file that is not there nor
        // passed over where the read's own look would succeed.
        if (DataFile::SeenKindAt(path) == FolderEntry::Kind::Absent)
            return "";
        return DataFile::ReadWhole(path);
    } catch (const Poco::Exception& e) {
        throw ZavLogicException(Poco::format("Cannot load file '%s'!", path), e);
    }
}

void CDataModel::SaveFile(const std::string& path, const std::string& text)
{
    try {
        FileReplacement::S_Options options;
        options.root = GetRootDir();
        FileReplacement::ReplaceWhole(path, text, options);
    } catch (const Poco::Exception& e) {
        throw ZavLogicException(Poco::format("Cannot save into file '%s'!", path), e);
    }
}

void CDataModel::BackupFile(const std::string& source, const std::string& destination)
{
    // Looks that fail for another reason than absence are told (Poco::ReadFileException), never taken for a file
    // that is not there or a destination that is no folder.
    if (DataFile::SeenKindAt(source) == FolderEntry::Kind::Absent)
        return;
    // A folder as the destination takes the copy under the source's name.
    std::string target = destination;
    if (DataFile::SeenKindAt(destination) == FolderEntry::Kind::Directory)
        target = Poco::Path(destination).makeDirectory().setFileName(Poco::Path(source).getFileName()).toString();
    // The copy is no wider than its original (a cfg_zav.xml holds a password), and a copy that cannot be
    // made whole (a full disk, a file-size limit) is not left cut short.
    FileReplacement::CopyWhole(source, target, FileReplacement::S_Options());
    GetLogger().information(Poco::format("Backup File '%s' -> '%s'", source, target));
}

// Lookups -----------------------------------------------------------------------------------------------

CSignal* CDataModel::FindSignal(const std::string& symbol)
{
    for (int i = 0; i < Signals.count; ++i)
        if (Signals.items[i] != nullptr && Signals.items[i]->GetSymbol() == symbol)
            return Signals.items[i];
    return nullptr;
}

CDomainBase* CDataModel::FindDomainBySignalName(const std::string& symbol)
{
    for (int i = 0; i < Domains.count; ++i) {
        CDomainBase* domain = Domains.items[i];
        const CDataVectorInfo* layout = domain != nullptr ? domain->GetDataInfo() : nullptr;
        if (layout != nullptr && layout->FindBySymbol(symbol) != nullptr)
            return domain;
    }
    return nullptr;
}

CDomainBase* CDataModel::FindDomainOfSignal(const CSignal* signal)
{
    return signal != nullptr ? FindDomainBySignalName(signal->GetSymbol()) : nullptr;
}

CSegment* CDataModel::GetSegmentBySignalName(const std::string& symbol)
{
    CDomainBase* domain = FindDomainBySignalName(symbol);
    return domain != nullptr ? domain->GetSegment() : nullptr;
}

CSegment* CDataModel::GetSegmentOfSignal(const CSignal* signal)
{
    return signal != nullptr ? GetSegmentBySignalName(signal->GetSymbol()) : nullptr;
}

bool CDataModel::IsSignalInSegment(const CSignal* signal, const CSegment* segment)
{
    return GetSegmentOfSignal(signal) == segment;
}

int32_t CDataModel::GetSignalOrientation(const std::string& symbol)
{
    const CSegment* segment = GetSegmentBySignalName(symbol);
    if (segment == nullptr)
        return 1;
    return Configuration.Orientation * segment->GetIrcOrientation() * segment->GetIrcPosition();
}

// Archives ----------------------------------------------------------------------------------------------

CArchiveManager* CDataModel::CreateArchiveManager()
{
    return new CArchiveManager();
}

std::vector<std::string> CDataModel::SignalArchiveNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < Signals.count; ++i) {
        const CSignal* signal = Signals.items[i];
        if (signal == nullptr)
            continue;
        for (int kind = 0; kind < 3; ++kind) {
            for (int index = 0; index < signal->GetArchiveCount(kind); ++index) {
                const std::string name = signal->GetArchiveName(index, kind);
                if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
        }
    }
    return names;
}

std::vector<std::string> CDataModel::ArchiveNames() const
{
    std::vector<std::string> names = SignalArchiveNames();
    if (!SystemName.empty() && std::find(names.begin(), names.end(), SystemName) == names.end())
        names.push_back(SystemName);
    return names;
}

std::string CDataModel::GetArchiveGroupList()
{
    std::string list = ",";
    for (const std::string& name : SignalArchiveNames())
        list += name + ",";
    return list;
}

bool CDataModel::ArchiveHoldsName(const std::string& folderName,
                                  const std::function<FolderEntry::Kind(const std::string&)>& kindOf) const
{
    const int16_t archiveAll = Configuration.ArchiveAll;
    if (archiveAll < 0)
        return false;
    std::vector<std::string> archives = SignalArchiveNames();
    if (archiveAll >= 1)
        archives.push_back(SystemName);
    const std::string folderPath = GetDataDir() + folderName;
    for (const std::string& archive : archives)
        if (IsEntryThere(kindOf(FolderEntry::NameOf(CArchiveManager::ArchivePathBeside(folderPath, archive)))))
            return true;
    return false;
}

void CDataModel::ListArchiveFiles(CArchiveManager* manager)
{
    manager->Init(this);
    for (int i = 0; i < Signals.count; ++i) {
        const CSignal* signal = Signals.items[i];
        if (signal == nullptr)
            continue;
        const CSegment* segment = GetSegmentOfSignal(signal);
        // A signal that belongs to no segment has no segment name to put before its channel's name: "xxx"
        // stands in its place.
        const std::string prefix = segment != nullptr ? segment->GetName() : "xxx";
        for (int kind = 0; kind < 3; ++kind) {
            const std::string file = signal->GetFileName(kind, prefix);
            for (int index = 0; index < signal->GetArchiveCount(kind); ++index)
                manager->AddFile(signal->GetArchiveName(index, kind), file);
        }
    }
    for (int set = 0; set < manager->GetArchiveCount(); ++set) {
        manager->AddFile(manager->GetArchiveName(set), "header.xml");
        manager->AddFile(manager->GetArchiveName(set), "events.xml");
    }
    // The files of the folder the run wrote into, reached and listed once by the manager: what that look saw is what
    // the archive of every file holds and what ArchiveAll 2 may remove.
    if (Configuration.ArchiveAll >= 1)
        manager->AddFilesOfFolder(SystemName);
}

void CDataModel::TellNotArchived(const std::exception_ptr& cause)
{
    std::unique_ptr<CArchiveManager> manager(CreateArchiveManager());
    if (manager == nullptr)
        return;
    try {
        // What the archives would have held: a list that cannot be made leaves out an archive that is named by
        // the signals, never the one of every file.
        ListArchiveFiles(manager.get());
    } catch (const Poco::Exception& e) {
        LogException("DataModel::StopProcess - archive list", e);
    }
    try {
        std::rethrow_exception(cause);
    } catch (const Poco::Exception& e) {
        manager->TellNotMade(e);
    } catch (const std::exception& e) {
        manager->TellNotMade(Poco::Exception(e.what()));
    } catch (...) {
        manager->TellNotMade(Poco::Exception("unknown exception"));
    }
}

void CDataModel::SetStoredFolderView(const CStoredFolderView& view)
{
    std::lock_guard<std::mutex> lock(m_storedFolderViewMutex);
    m_storedFolderView = view;
}

void CDataModel::LetGoOfStoredFolder()
{
    std::lock_guard<std::mutex> lock(m_storedFolderViewMutex);
    m_storedFolderView.LetGoOfFolder();
}

CStoredFolderView CDataModel::GetStoredFolderView() const
{
    std::lock_guard<std::mutex> lock(m_storedFolderViewMutex);
    return m_storedFolderView;
}

void CDataModel::SetStoredReadChanges(const std::string& changes)
{
    std::lock_guard<std::mutex> lock(m_storedFolderViewMutex);
    m_storedReadChanges = changes;
}

std::string CDataModel::GetStoredReadChanges() const
{
    std::lock_guard<std::mutex> lock(m_storedFolderViewMutex);
    return m_storedReadChanges;
}

void CDataModel::StopProcess()
{
    try {
        StopAndArchive();
    } catch (...) {
        // A run whose stop failed is over all the same: what it left waiting in the event buffers must not
        // reach, and fail, the next run, and nothing of it stays open.
        EndRun();
        throw;
    }
    EndRun();
}

void CDataModel::EndRun()
{
    {
        // A stopped run's folder is held open no longer: it may have been archived and removed, and its disk
        // must be free to go while the core waits for the next start.
        std::lock_guard<std::mutex> lock(m_nameMutex);
        m_runFolder.reset();
    }
    // Nor is the stored folder that a replay rewrote, nor read.
    m_stagedFiles.LetGo(GetLogger());
    LetGoOfStoredFolder();
    ResetRunDataAlone();
}

void CDataModel::ResetRunDataAlone()
{
    // A GUI that writes the event list out reads it whole, before the reset or after it.
    const COpenedMeasurementAccess::CExclusive alone(m_openedMeasurement);
    ResetRunData();
}

void CDataModel::StopAndArchive()
{
    // A segment's failure beyond the first is told here: only the first is raised.
    CFirstFailure failure(
        [this](const std::exception_ptr& later) { TellStopFailure("DataModel::StopProcess", later); });
    ForEachSegment([&failure](CSegment& segment) { failure.Run([&segment] { segment.Stop(); }); });
    try {
        failure.RaiseIfAny();
        // The savers of a replay have closed their staged files: the set replaces the stored one before the
        // archive packs the folder.
        m_stagedFiles.Commit(GetLogger());
    } catch (...) {
        // Files that are not whole are not archived: the failures are told as they are, and so is the archive
        // that their failure kept from being made.
        TellNotArchived(std::current_exception());
        throw;
    }
    CArchiveManager* manager = CreateArchiveManager();
    if (manager == nullptr)
        throw ZavLogicException("DataModel::StopProcess - invalid handler for ArchiveManager!");
    try {
        ListArchiveFiles(manager);
        manager->Run();
    } catch (...) {
        delete manager;
        throw;
    }
    delete manager;
}

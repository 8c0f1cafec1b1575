#include "ArchiveManager.h"

#include "RunArchiveName.h"

#include "core/NormalPath.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileDescriptorStream.h"
#include "datafiles/FolderEntry.h"
#include "datafiles/FolderRemoval.h"
#include "datafiles/UnfinishedFile.h"
#include "model/DataModel.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <Poco/Zip/ZipLocalFileHeader.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void LogNotice(Poco::Logger& logger, const std::string& text)
{
    logger.log(Poco::Message(logger.name(), text, Poco::Message::PRIO_NOTICE));
}

// The progress stream on standard output.
void LogProgress(const std::string& text)
{
    LogNotice(Poco::Logger::get("ZavStd"), "#__" + text);
}

// True when the name, split at '/' and '\', has a ".." part or starts at the root.
bool EscapesFolder(const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return true;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// A listed file of the folder as reached, opened for reading when it is one of its own regular files: a name that
// is absent, a link, a FIFO or leads into a subfolder is no file of the measurement and is skipped (closed). One
// whose look fails may be a file of the measurement: the archive cannot hold it, and fails naming it and the reason.
CFileDescriptor OpenListedFile(const CReachedFolder& folder, const std::string& file, const std::string& path)
{
    if (file.find('/') != std::string::npos ||
        DataFile::SeenKind(FolderEntry::LookIn(folder.Folder().Get(), file), path) != FolderEntry::Kind::RegularFile)
        return CFileDescriptor();
    return DataFile::OpenToReadIn(folder.Folder(), file, path);
}

struct stat StatusOf(const CFileDescriptor& file, const std::string& path)
{
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        throw Poco::FileException(DataFile::CallFailure("stat", path, errno));
    return info;
}

// The failure in words for the log: its own, and the cause it carries where that is another.
std::string FailureText(const Poco::Exception& failure)
{
    const std::string cause = CDataModel::MessageForNotification(failure);
    return cause == failure.message() ? failure.displayText() : failure.displayText() + " - " + cause;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : "; ") + part;
    return joined;
}

// The failure of an archive, naming the archive and the file last taken up, with its cause nested: the operator's
// notification shows the cause, which names the archive's file where writing it failed.
ZavArchiveException PackagingFailure(const std::string& archiveName, const std::string& entryName,
                                     const std::string& filePath, const Poco::Exception& cause)
{
    return ZavArchiveException(Poco::format("CArchiveManager::CreateArchive - (%s) - error during packaging (%s) -> "
                                            "(%s) ...",
                                            archiveName, entryName, filePath),
                               cause);
}

}  // namespace

CArchiveManager::~CArchiveManager()
{
    ClearArchives();
}

Poco::Logger& CArchiveManager::GetLogger()
{
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return *m_logger;
}

void CArchiveManager::Init(CDataModel* dataModel)
{
    if (dataModel == nullptr)
        throw ZavArchiveException("ArchiveManager - init - incorrect inicialization!");
    try {
        m_dataModel = dataModel;
        m_archives.SetCapacity(kArchiveCapacity);
    } catch (const Poco::Exception& e) {
        throw ZavArchiveException("CArchiveManager::Init - error during initialization ...", e);
    }
}

void CArchiveManager::AddFile(const std::string& archiveName, const std::string& file)
{
    if (file.empty())
        return;
    // Archive names become file extensions beside the data directory, file names paths inside it.
    if (archiveName.empty() || archiveName.find_first_of("/\\") != std::string::npos || archiveName == "..")
        throw ZavArchiveException(Poco::format("CArchiveManager::AddFile - invalid archive name '%s'!", archiveName));
    if (EscapesFolder(file))
        throw ZavArchiveException(
            Poco::format("CArchiveManager::AddFile - file '%s' lies outside the measurement folder!", file));

    CArchiveFiles* archive = nullptr;
    for (int i = 0; i < m_archives.count && archive == nullptr; ++i)
        if (m_archives.items[i]->GetName() == archiveName)
            archive = m_archives.items[i];
    if (archive == nullptr) {
        auto created = std::make_unique<CArchiveFiles>();
        created->Init(m_dataModel, archiveName);
        m_archives.Add(created.get());
        archive = created.release();
    }
    archive->AddFile(file);
}

void CArchiveManager::AddFilesOfFolder(const std::string& archiveName)
{
    // No look where nothing is archived or removed.
    if (m_dataModel == nullptr || !WhyNoArchive().empty())
        return;
    const std::string measurementPath = m_dataModel->GetMeasurementPath();
    const CReachedFolder* folder = nullptr;
    try {
        folder = &MeasurementFolder(measurementPath);
    } catch (const ZavArchiveException&) {
        // Kept as the answer for Run, which tells it.
        return;
    }
    std::vector<std::string> names;
    try {
        names = DataFile::EntryNamesIn(folder->Folder(), measurementPath);
    } catch (const Poco::Exception& e) {
        FailFolder(Poco::format("CArchiveManager - (%s) - the folder cannot be listed", measurementPath), e, false);
        return;
    }
    m_folderEntries.Listed();
    for (const std::string& name : names) {
        const FolderEntry::Look look = FolderEntry::LookIn(folder->Folder().Get(), name);
        m_folderEntries.Seen(name, look, MakeFilePath(measurementPath, name));
        if (look.kind == FolderEntry::Kind::RegularFile || look.kind == FolderEntry::Kind::Unexaminable)
            AddFile(archiveName, name);
    }
}

CArchiveFiles* CArchiveManager::GetArchive(int index) const
{
    return m_archives.GetAt(index);
}

std::string CArchiveManager::GetArchiveName(int index) const
{
    CArchiveFiles* archive = GetArchive(index);
    return archive != nullptr ? archive->GetName() : std::string();
}

void CArchiveManager::RemoveUnfinished(CDataModel& dataModel)
{
    Poco::Logger& logger = Poco::Logger::get("ZavLogger");
    const std::string data = dataModel.DataFolderPath();
    CUnfinishedFile::S_Left left;
    try {
        const CFileDescriptor folder(DataFile::OpenAtRetrying(AT_FDCWD, data, O_RDONLY | O_DIRECTORY | O_NONBLOCK));
        // A data folder not made yet holds nothing left.
        if (!folder.IsOpen() && errno == ENOENT)
            return;
        if (!folder.IsOpen())
            throw Poco::FileException(DataFile::CallFailure("open", data, errno));
        // Only what an archive of a run was written under, under a name the configuration gives an archive: any
        // other name is the operator's.
        const std::vector<std::string> archives = dataModel.ArchiveNames();
        left = CUnfinishedFile::RemoveLeftIn(
            folder, data, [&archives](const std::string& name) { return RunArchiveName::IsOne(name, archives); });
    } catch (const Poco::Exception& e) {
        left.failures.push_back(e.message());
    }
    std::string removed;
    for (const std::string& path : left.removed) {
        logger.warning(Poco::format("Archive: removed the unfinished archive '%s': a core ended while writing it, "
                                    "and the measurement's folder was kept",
                                    path));
        removed += (removed.empty() ? "" : ", ") + path;
    }
    if (!removed.empty())
        dataModel.AddNotification("Unfinished archives were removed: a core ended while writing them; the "
                                  "measurements' folders were kept.",
                                  kNotificationWarning, "", removed);
    std::string failures;
    for (const std::string& failure : left.failures) {
        logger.warning("Archive: an unfinished archive cannot be removed - " + failure);
        failures += (failures.empty() ? "" : "; ") + failure;
    }
    if (!failures.empty())
        dataModel.AddNotification("An unfinished archive could not be removed.", kNotificationWarning, "", failures);
}

void CArchiveManager::ClearArchives()
{
    for (int i = 0; i < m_archives.count; ++i)
        delete m_archives.items[i];
    const int capacity = m_archives.capacity;
    m_archives.Clear();
    if (capacity > 0)
        m_archives.SetCapacity(capacity);
}

void CArchiveManager::Run()
{
    LogNotice(GetLogger(), "Archive: Create archive packaging ...");
    if (m_dataModel == nullptr)
        throw ZavArchiveException("ArchiveManager - init - incorrect inicialization!");
    const std::string noArchive = WhyNoArchive();
    if (!noArchive.empty()) {
        LogNotice(GetLogger(), noArchive);
        return;
    }
    // The archive of every file (ArchiveAll 1 and 2) is listed from the folder: one not reached or listed lists
    // nothing, and is refused or told as not archived all the same.
    const std::string measurementPath = m_dataModel->GetMeasurementPath();
    if (MakesAnArchive()) {
        try {
            MeasurementFolder(measurementPath);
        } catch (const ZavArchiveException& failure) {
            if (m_folderRefused) {
                TellRefused(measurementPath, failure);
                return;
            }
            // A look at the folder that failed says nothing of what it holds: no archive of it, and it stays.
            TellNotMade(failure);
            throw;
        }
    }
    int made = 0;
    try {
        for (; made < m_archives.count; ++made)
            CreateArchive(m_archives.items[made]);
    } catch (const Poco::Exception& failure) {
        // An archive that does not hold every file whole is no copy of the measurement: the folder stays.
        TellNotMade(failure, made);
        RaiseFailedLook(measurementPath);
        throw;
    }
    DeleteOrKeep();
    RaiseFailedLook(measurementPath);
    LogNotice(GetLogger(), "Archive: Finished.");
}

void CArchiveManager::RaiseFailedLook(const std::string& measurementPath) const
{
    if (const Poco::Exception* failedLook = m_folderEntries.FailedLook())
        throw ZavArchiveException(
            Poco::format("CArchiveManager - (%s) - an entry of the folder cannot be examined", measurementPath),
            *failedLook);
}

void CArchiveManager::DeleteOrKeep()
{
    if (m_dataModel->Configuration.ArchiveAll != 2) {
        const std::vector<std::string> notPacked = m_folderEntries.NotPacked();
        if (!notPacked.empty())
            GetLogger().warning(Poco::format("Archive: '%s' is not archived whole - %s",
                                             m_dataModel->GetMeasurementPath(), Joined(notPacked)));
        return;
    }
    const std::vector<std::string> unheld = m_folderEntries.Unheld();
    if (unheld.empty())
        DeleteMeasrure();
    else
        TellKept(unheld);
}

void CArchiveManager::TellKept(const std::vector<std::string>& unheld)
{
    const std::string reasons = Joined(unheld);
    GetLogger().warning(Poco::format("Archive: '%s' is kept: its archives do not hold every entry of it - %s",
                                     m_dataModel->GetMeasurementPath(), reasons));
    m_dataModel->AddNotification("The measurement's folder is kept: its archives do not hold every entry of it.",
                                 kNotificationWarning, "", reasons);
}

std::string CArchiveManager::WhyNoArchive() const
{
    if (m_dataModel->Configuration.ArchiveAll < 0)
        return "Archive: Skip archive packaging !";
    // A run that made no folder (its start failed before) has nothing to archive or remove.
    if (!m_dataModel->RunHasAFolder())
        return "Archive: the run made no folder, nothing to archive.";
    // Nor has a run whose start failed: its files are not whole, and its folder is removed.
    if (m_dataModel->HasStartFailed())
        return "Archive: the run's start failed, nothing to archive.";
    return "";
}

bool CArchiveManager::MakesAnArchive() const
{
    return WhyNoArchive().empty() && (m_archives.count > 0 || m_dataModel->Configuration.ArchiveAll >= 1);
}

void CArchiveManager::TellNotMade(const Poco::Exception& cause, int made)
{
    if (m_dataModel == nullptr || !MakesAnArchive())
        return;
    const std::string measurementPath = m_dataModel->GetMeasurementPath();
    if (made <= 0) {
        GetLogger().warning(Poco::format("Archive: '%s' is not archived, its folder is kept - %s", measurementPath,
                                         FailureText(cause)));
        m_dataModel->AddExceptionNotification(kNotMadeText, kNotificationError, "", cause);
        return;
    }
    // Some archives are there: the operator learns which ones are missing, by the names of their files.
    const std::string madeFiles = ArchiveFileNames(0, made);
    const std::string missingFiles = ArchiveFileNames(made, m_archives.count);
    GetLogger().warning(Poco::format("Archive: '%s' is archived in %s but not in %s, its folder is kept - %s",
                                     measurementPath, madeFiles, missingFiles, FailureText(cause)));
    m_dataModel->AddExceptionNotification(
        Poco::format("The measurement was archived in %s but not in %s; its folder is kept.", madeFiles, missingFiles),
        kNotificationError, "", cause);
}

std::string CArchiveManager::ArchiveFileNames(int first, int end) const
{
    const std::string measurementPath = m_dataModel->GetMeasurementPath();
    std::string names;
    for (int i = first; i < end && i < m_archives.count; ++i)
        names += (names.empty() ? "" : ", ") +
                 FolderEntry::NameOf(MakeArchivePath(measurementPath, m_archives.items[i]->GetName()));
    return names;
}

const CReachedFolder& CArchiveManager::MeasurementFolder(const std::string& measurementPath)
{
    if (m_folderPath != measurementPath || (m_folder == nullptr && m_folderFailure == nullptr)) {
        m_folder.reset();
        m_folderFailure.reset();
        m_folderEntries.Clear();
        m_folderPath = measurementPath;
        try {
            m_folder = std::make_unique<CReachedFolder>(m_dataModel->ReachRunFolder(measurementPath));
        } catch (const Poco::Exception& e) {
            // A look or an open that failed says nothing of where the folder is; anything else is a folder that is
            // not the one the run wrote into.
            if (DataFile::IsFailedRead(e))
                FailFolder(Poco::format("CArchiveManager - (%s) - the folder cannot be examined", measurementPath), e,
                           false);
            else
                FailFolder(Poco::format("CArchiveManager - (%s) - refused: not the folder the measurement was "
                                        "written into",
                                        measurementPath),
                           e, true);
        }
    }
    if (m_folderFailure != nullptr)
        m_folderFailure->rethrow();
    return *m_folder;
}

void CArchiveManager::FailFolder(const std::string& text, const Poco::Exception& cause, bool refused)
{
    m_folderFailure = std::make_unique<ZavArchiveException>(text, cause);
    m_folderRefused = refused;
}

void CArchiveManager::TellRefused(const std::string& measurementPath, const Poco::Exception& refusal)
{
    const std::string reason = refusal.nested() != nullptr ? refusal.nested()->message() : refusal.message();
    GetLogger().warning(Poco::format("Archive: '%s' is neither archived nor removed - %s", measurementPath, reason));
    m_dataModel->AddExceptionNotification("The measurement was neither archived nor removed: the folder it was "
                                          "written into is no longer where it was.",
                                          kNotificationWarning, "", refusal);
}

std::string CArchiveManager::MakeArchivePath(const std::string& measurementPath, const std::string& archiveName) const
{
    return ArchivePathBeside(measurementPath, archiveName);
}

std::string CArchiveManager::ArchivePathBeside(const std::string& measurementPath, const std::string& archiveName)
{
    Poco::Path directory(measurementPath);
    directory.makeDirectory();
    std::string name = directory.depth() > 0 ? directory[directory.depth() - 1] : std::string();
    const size_t underscore = name.find('_');
    if (underscore != std::string::npos)
        name = name.substr(underscore + 1);
    Poco::Path archive(directory);
    archive.popDirectory();
    archive.setFileName(name);
    archive.setExtension(archiveName);
    return archive.toString();
}

std::string CArchiveManager::MakeEntryName(const std::string& measurementName, const std::string& file) const
{
    const std::string folder = FolderEntry::WithoutTrailingSeparator(measurementName);
    return folder.empty() ? file : folder + "/" + file;
}

std::string CArchiveManager::MakeFilePath(const std::string& measurementPath, const std::string& file) const
{
    Poco::Path path(measurementPath);
    path.makeDirectory();
    return path.toString() + file;
}

void CArchiveManager::CreateArchive(CArchiveFiles* archive)
{
    if (archive == nullptr)
        return;
    const std::string archiveName = archive->GetName();
    const std::string announcement = Poco::format("Archive: '%s' packaging ...", archiveName);
    LogNotice(GetLogger(), announcement);
    LogProgress(announcement);

    const std::string measurementPath = m_dataModel->GetMeasurementPath();
    const std::string measurementName = m_dataModel->GetMeasurementName();
    const std::string archivePath = MakeArchivePath(measurementPath, archiveName);
    m_currentArchiveName = archiveName;
    m_filesDone = 0;
    m_filesTotal = archive->GetFiles().empty() ? 1u : static_cast<uint32_t>(archive->GetFiles().size());

    // The archive goes beside the folder as reached, and the files come from it as reached.
    const CReachedFolder& folder = MeasurementFolder(measurementPath);
    const std::string archiveFileName = FolderEntry::NameOf(archivePath);
    std::string entryName;
    std::string filePath;
    std::unique_ptr<CDataFileOutputStream> out;
    try {
        // Written under a name that says it is unfinished, and named as the archive only once it is whole and on
        // the disk: a kill or a power cut never leaves a part of an archive under an archive's name, and with
        // ArchiveAll 2 the folder goes only after that.
        CUnfinishedFile unfinished(folder.Parent(), archiveFileName, archivePath);
        out = std::make_unique<CDataFileOutputStream>(unfinished.Writer(), unfinished.UnfinishedPath());
        Poco::Zip::Compress compress(*out, true);
        compress.EDone += Poco::Delegate<CArchiveManager, const Poco::Zip::ZipLocalFileHeader>(
            this, &CArchiveManager::OnProgress);
        try {
            for (const std::string& file : archive->GetFiles()) {
                entryName = MakeEntryName(measurementName, file);
                filePath = MakeFilePath(measurementPath, file);
                // Only the folder's own files go in: a link or a FIFO under a listed name is no file of it, and
                // neither is a file with more than one name, whose bytes may be a file's outside the folder.
                CFileDescriptor own = OpenListedFile(folder, file, filePath);
                if (!own.IsOpen()) {
                    m_folderEntries.PassedOver(file, "was no file of the folder when its archive took it up");
                    continue;
                }
                const struct stat info = StatusOf(own, filePath);
                if (info.st_nlink > 1) {
                    TellLeftOut(archiveName, file, info.st_nlink);
                    m_folderEntries.PassedOver(file, "has " + std::to_string(info.st_nlink) + " names");
                    continue;
                }
                CDataFileInputStream source(std::move(own), filePath);
                compress.addFile(source, Poco::Timestamp::fromEpochTime(info.st_mtime),
                                 Poco::Path(entryName, Poco::Path::PATH_UNIX), Poco::Zip::ZipCommon::CM_DEFLATE,
                                 Poco::Zip::ZipCommon::CL_MAXIMUM);
                // As the open file was when its bytes were read: the folder goes only while the file is that still.
                m_folderEntries.Packed(file, FolderEntry::IdentityOf(info));
            }
            compress.close();
        } catch (...) {
            compress.EDone -= Poco::Delegate<CArchiveManager, const Poco::Zip::ZipLocalFileHeader>(
                this, &CArchiveManager::OnProgress);
            throw;
        }
        compress.EDone -= Poco::Delegate<CArchiveManager, const Poco::Zip::ZipLocalFileHeader>(
            this, &CArchiveManager::OnProgress);
        out->Close();
        unfinished.Finish();
    } catch (const Poco::Exception& e) {
        // A write that failed (a full disk) leaves the zip writer only a stream gone bad: the stream says why. The
        // unfinished archive is gone by now.
        const std::string writeFailure = out != nullptr ? out->GetFailure() : std::string();
        out.reset();
        if (writeFailure.empty())
            throw PackagingFailure(archiveName, entryName, filePath, e);
        throw PackagingFailure(archiveName, entryName, filePath, Poco::WriteFileException(writeFailure));
    }
}

void CArchiveManager::TellLeftOut(const std::string& archiveName, const std::string& file, nlink_t names)
{
    const std::string text = Poco::format("Archive: '%s' is not packed into '%s': the file has %s names, and the "
                                          "others may lie outside the measurement",
                                          file, archiveName, std::to_string(names));
    GetLogger().warning(text);
    if (!m_toldLeftOut)
        m_dataModel->AddNotification("Files of the measurement were not archived: a file with more than one name "
                                     "is no file of the measurement alone.",
                                     kNotificationWarning, "", text);
    m_toldLeftOut = true;
}

void CArchiveManager::OnProgress(const void* sender, const Poco::Zip::ZipLocalFileHeader& header)
{
    (void)sender;
    (void)header;
    ++m_filesDone;
    const uint64_t percent = static_cast<uint64_t>(m_filesDone) * 100u / m_filesTotal;
    LogProgress(Poco::format("Archive '%s' - %s%%", m_currentArchiveName, std::to_string(percent)));
}

void CArchiveManager::CheckDeletable(const std::string& measurementPath, const CReachedFolder* folder) const
{
    // Strictly below the data folder, never the data folder itself, and never a folder behind a link.
    const bool below = !NormalPath::PartsBelow(measurementPath, m_dataModel->GetDataDir()).empty();
    if (!below || (folder != nullptr && folder->IsLinked()))
        throw ZavArchiveException(Poco::format(
            "CArchiveManager::DeleteMeasrure - (%s) - refused: not a measurement folder inside the data folder",
            measurementPath));
}

void CArchiveManager::DeleteMeasrure()
{
    const std::string measurementPath = m_dataModel->GetMeasurementPath();
    LogNotice(GetLogger(), Poco::format("Archive: Measure delete '%s'", measurementPath));
    CheckDeletable(measurementPath, nullptr);
    const CReachedFolder& folder = MeasurementFolder(measurementPath);
    CheckDeletable(measurementPath, &folder);
    try {
        // The folder's name is opened again in the folder that holds it as reached, and must still be the folder;
        // in it only the files the archives hold go, each still as packed, and the folder only once empty.
        FolderRemoval::RemoveHeld(folder.Parent(), folder.Name(), FolderEntry::WithoutTrailingSeparator(measurementPath),
                                  folder.Identity(), m_folderEntries.Held());
    } catch (const Poco::Exception& e) {
        throw ZavArchiveException(Poco::format("CArchiveManager::DeleteMeasrure - (%s) - error", measurementPath), e);
    }
}

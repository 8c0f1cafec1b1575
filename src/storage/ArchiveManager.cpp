#include "ArchiveManager.h"

#include "core/ZavException.h"
#include "datafiles/FileDescriptorStream.h"
#include "datafiles/FolderEntry.h"
#include "datafiles/FolderRemoval.h"
#include "model/DataModel.h"

#include <Poco/Delegate.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <Poco/Zip/ZipLocalFileHeader.h>

#include <climits>
#include <memory>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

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

std::string WithoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The canonical form of an existing path; empty when it cannot be resolved.
std::string CanonicalPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (path.empty() || realpath(path.c_str(), resolved) == nullptr)
        return "";
    return resolved;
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

CArchiveFiles* CArchiveManager::GetArchive(int index) const
{
    return m_archives.GetAt(index);
}

std::string CArchiveManager::GetArchiveName(int index) const
{
    CArchiveFiles* archive = GetArchive(index);
    return archive != nullptr ? archive->GetName() : std::string();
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
    const int16_t archiveAll = m_dataModel->Configuration.ArchiveAll;
    if (archiveAll < 0) {
        LogNotice(GetLogger(), "Archive: Skip archive packaging !");
        return;
    }
    for (int i = 0; i < m_archives.count; ++i)
        CreateArchive(m_archives.items[i]);
    if (archiveAll == 2)
        DeleteMeasrure();
    LogNotice(GetLogger(), "Archive: Finished.");
}

std::string CArchiveManager::MakeArchivePath(const std::string& measurementPath, const std::string& archiveName) const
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
    const std::string folder = WithoutTrailingSeparator(measurementName);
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

    std::string entryName;
    std::string filePath;
    try {
        CDataFileOutputStream out(archivePath);
        Poco::Zip::Compress compress(out, true);
        compress.EDone += Poco::Delegate<CArchiveManager, const Poco::Zip::ZipLocalFileHeader>(
            this, &CArchiveManager::OnProgress);
        try {
            for (const std::string& file : archive->GetFiles()) {
                entryName = MakeEntryName(measurementName, file);
                filePath = MakeFilePath(measurementPath, file);
                // Only the folder's own files go in: a link or a FIFO under a listed name is no file of it.
                if (FolderEntry::KindOf(filePath) == FolderEntry::Kind::RegularFile) {
                    CDataFileInputStream source(filePath);
                    compress.addFile(source, Poco::File(filePath).getLastModified(),
                                     Poco::Path(entryName, Poco::Path::PATH_UNIX), Poco::Zip::ZipCommon::CM_DEFLATE,
                                     Poco::Zip::ZipCommon::CL_MAXIMUM);
                }
            }
            compress.close();
        } catch (...) {
            compress.EDone -= Poco::Delegate<CArchiveManager, const Poco::Zip::ZipLocalFileHeader>(
                this, &CArchiveManager::OnProgress);
            throw;
        }
        compress.EDone -= Poco::Delegate<CArchiveManager, const Poco::Zip::ZipLocalFileHeader>(
            this, &CArchiveManager::OnProgress);
        out.Close();
    } catch (const Poco::Exception& e) {
        // A half-written archive must not pass for a complete one; a name the core did not make stays.
        if (FolderEntry::KindOf(archivePath) == FolderEntry::Kind::RegularFile)
            ::unlink(archivePath.c_str());
        throw ZavArchiveException(
            Poco::format("CArchiveManager::CreateArchive - (%s) - error during packaging (%s) -> (%s) ...", archiveName,
                         entryName, filePath),
            e);
    }
}

void CArchiveManager::OnProgress(const void* sender, const Poco::Zip::ZipLocalFileHeader& header)
{
    (void)sender;
    (void)header;
    ++m_filesDone;
    const uint64_t percent = static_cast<uint64_t>(m_filesDone) * 100u / m_filesTotal;
    LogProgress(Poco::format("Archive '%s' - %s%%", m_currentArchiveName, std::to_string(percent)));
}

void CArchiveManager::CheckDeletable(const std::string& measurementPath) const
{
    const std::string dataDir = CanonicalPath(WithoutTrailingSeparator(m_dataModel->GetDataDir()));
    const std::string plainPath = WithoutTrailingSeparator(measurementPath);
    struct stat info {};
    const bool isPlainDirectory = lstat(plainPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    const std::string target = CanonicalPath(plainPath);
    // Strictly below the data folder, never the data folder itself, and never through a symbolic link.
    const bool inside = !dataDir.empty() && dataDir != "/" && isPlainDirectory && target.size() > dataDir.size() + 1 &&
                        target.compare(0, dataDir.size() + 1, dataDir + "/") == 0;
    if (!inside)
        throw ZavArchiveException(Poco::format(
            "CArchiveManager::DeleteMeasrure - (%s) - refused: not a measurement folder inside the data folder",
            measurementPath));
}

void CArchiveManager::DeleteMeasrure()
{
    const std::string measurementPath = m_dataModel->GetMeasurementPath();
    LogNotice(GetLogger(), Poco::format("Archive: Measure delete '%s'", measurementPath));
    CheckDeletable(measurementPath);
    try {
        FolderRemoval::RemoveWhole(WithoutTrailingSeparator(measurementPath));
    } catch (const Poco::Exception& e) {
        throw ZavArchiveException(Poco::format("CArchiveManager::DeleteMeasrure - (%s) - error", measurementPath), e);
    }
}

// Packs a finished measurement into zip archives beside its data directory and, when the configuration
// says so (ArchiveAll 2), deletes the data directory afterwards. The data model creates one manager in
// the stop of every run, after every saver has closed its files, fills its archive lists and runs it.
//
// ArchiveAll: below 0 no archive; 0 the archives named by the signals; 1 those plus the archive of every
// file of the directory; 2 as 1, then the directory is deleted. File and archive names come from the
// configuration; a name that would reach outside the measurement's directory is refused, and the
// directory is deleted only when it lies inside the data folder.
//
// What is packed and deleted is the folder the measurement was written into, reached from the data folder's
// root without following a link on the way (CDataModel::ReachRunFolder); the archives are written into the
// folder that holds it as reached, and its files read from it as reached, never by their paths again. A stop
// that finds the folder moved or replaced, or data/ swapped for a link, packs and deletes nothing, logs why
// and tells the operator; the stop itself goes on.
//
// An archive holds every file whole or is not made: a file that cannot be read to its end, or an archive that
// cannot be written, fails the archive, which is removed; the operator is told its file and cause, and that the
// measurement was not archived (or which archives are missing, where some were made) and its folder is kept
// (ArchiveAll 2 removes nothing). A stop whose files failed makes no archive, and says so the same way. So does a
// folder whose look fails: it is reached and listed once (the archive of every file, AddFilesOfFolder), and what
// that look saw is what the archives and the removal go by, never a second look that may see something else.
//
// ArchiveAll 2 removes the folder only where the archives hold every entry the listing saw, each still the file that
// was packed, and nothing else has come into it since (CArchivedFolder, FolderRemoval::RemoveHeld): a subfolder, a
// link, a FIFO or a file with more than one name, which no archive takes, and an entry whose look failed keep the
// folder, and the operator and the log are told which and why. A look that failed is a failure of the stop, raised
// once the archives are made.
//
// An archive is written under a name that says it is unfinished and takes its own only once it is whole and on
// the disk (CUnfinishedFile): a kill or a power cut leaves no part of an archive under an archive's name, and the
// folder that ArchiveAll 2 removes goes only once every archive is on the disk. What a core that ended left
// unfinished is removed at the next start of a core (RemoveUnfinished), and told.
#pragma once

#include "ArchiveFiles.h"
#include "ArchivedFolder.h"

#include "core/ObjectCollection.h"
#include "datafiles/ReachedFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace Poco {
class Exception;
class Logger;
namespace Zip {
class ZipLocalFileHeader;
}
}  // namespace Poco

class CDataModel;

class CArchiveManager {
public:
    static constexpr int kArchiveCapacity = 50;
    // Told where the stop makes none of the archives that the run was to have, the cause beside it.
    static constexpr const char* kNotMadeText = "The measurement was not archived; its folder is kept.";

    CArchiveManager() = default;
    virtual ~CArchiveManager();
    CArchiveManager(const CArchiveManager&) = delete;
    CArchiveManager& operator=(const CArchiveManager&) = delete;

    // A null data model raises ZavArchiveException "ArchiveManager - init - incorrect inicialization!".
    virtual void Init(CDataModel* dataModel);
    // Adds the file (relative to the measurement's directory) to the archive of that name, created on
    // first use; an empty file name is ignored. The 51st archive raises ZavCollectionException; a name
    // that reaches outside the directory raises ZavArchiveException.
    virtual void AddFile(const std::string& archiveName, const std::string& file);
    // Adds every plain file found directly in the measurement's folder (no subfolder, no recursion), in listing
    // order, to the archive of that name: the one look at the folder and its entries that the archives and the
    // removal of the folder go by. A folder that cannot be reached or listed is kept as the failure Run tells; an
    // entry that is no plain file, or whose look fails, is kept as one that keeps the folder (an entry whose look
    // failed is listed all the same: the archive looks again, and holds it or fails naming it). Nothing where the
    // run makes no archive.
    void AddFilesOfFolder(const std::string& archiveName);
    // Null / empty outside 0 .. count - 1.
    virtual CArchiveFiles* GetArchive(int index) const;
    virtual std::string GetArchiveName(int index) const;
    virtual int GetArchiveCount() const { return m_archives.count; }
    // Writes every archive (unless archiving is off, the run made no folder or its start failed), then deletes the
    // directory when ArchiveAll is 2 and the archives hold every entry of it (else the directory is kept, and the
    // operator told which entries they do not hold). A folder that is not reached as the one the measurement was
    // written into is refused (logged, told to the operator): nothing is packed or deleted, and Run returns. One
    // whose look fails makes no archive: told as not archived, and raised. A look at an entry that failed is raised
    // once the archives are made, the folder kept.
    virtual void Run();
    // Logs and tells the operator that the archives the run makes were not made, and why; nothing where the run
    // makes no archive (archiving off, no folder, a failed start, no archive listed). Where the first made of
    // them are there, the operator learns which are and which are not, by their files' names. Run tells an
    // archive that failed; the data model a stop that failed before its archives.
    void TellNotMade(const Poco::Exception& cause, int made = 0);
    // Removes the archives that a core left unfinished in the data folder (it ended while writing them, before it
    // removed any measurement folder) and tells the operator and the log which; an unfinished archive that a core
    // is writing now is left to it, and a file under any name but a run's archive's (RunArchiveName) of an archive
    // the loaded configuration names (CDataModel::ArchiveNames) is not one. Done when a core starts, once its
    // configuration is loaded; nothing is said where nothing was left.
    static void RemoveUnfinished(CDataModel& dataModel);
    virtual void ClearArchives();
    // Writes one zip archive; a failure raises ZavArchiveException naming the archive, the entry and the
    // file last taken up.
    virtual void CreateArchive(CArchiveFiles* archive);
    // Beside the data directory: its last component without the text up to its first "_", with the
    // archive name as extension.
    virtual std::string MakeArchivePath(const std::string& measurementPath, const std::string& archiveName) const;
    // The same path, for those that name a measurement before there is a manager (a start's name must not be
    // an existing archive's).
    static std::string ArchivePathBeside(const std::string& measurementPath, const std::string& archiveName);
    // "<measurement name>/<file>".
    virtual std::string MakeEntryName(const std::string& measurementName, const std::string& file) const;
    virtual std::string MakeFilePath(const std::string& measurementPath, const std::string& file) const;
    // Deletes the measurement's data directory: the files the archives hold, each still as packed, and then the
    // directory, where nothing else is in it (anything else keeps it: ZavArchiveException); a folder that lies
    // elsewhere behind a link of its own name is refused.
    virtual void DeleteMeasrure();
    // Progress of the archive being written, one line per entry on "ZavStd".
    virtual void OnProgress(const void* sender, const Poco::Zip::ZipLocalFileHeader& header);

    Poco::Logger& GetLogger();

private:
    // The log line of a run that makes no archive (archiving off, no folder, a failed start); empty otherwise.
    std::string WhyNoArchive() const;
    // An archive is to be made: the run may have one, and one is listed or every file goes into one.
    bool MakesAnArchive() const;
    // The file names of the archives from first up to end (not included), separated by ", ".
    std::string ArchiveFileNames(int first, int end) const;
    // Refuses (ZavArchiveException) a path whose deletion could reach beyond one measurement: anything
    // that is not strictly below the data folder, or (once reached) a folder that lies elsewhere behind a link.
    void CheckDeletable(const std::string& measurementPath, const CReachedFolder* folder) const;
    // The measurement's folder, reached once for the measurement path of the moment and kept while that path
    // stays; raises ZavArchiveException when it is not reached as the folder the measurement was written into, or
    // a look at it failed. A failure stays the answer while the path stays: the folder is not looked at again.
    const CReachedFolder& MeasurementFolder(const std::string& measurementPath);
    // Keeps the failure to reach or list the folder, as the answer MeasurementFolder gives from now on; refused: the
    // folder is not the one the measurement was written into (else a look at it failed).
    void FailFolder(const std::string& text, const Poco::Exception& cause, bool refused);
    // With ArchiveAll 2: deletes the directory where the archives hold every entry of it, else keeps it and tells
    // why. Otherwise logs the entries the archive of every file does not hold.
    void DeleteOrKeep();
    // Logs and tells the operator that the folder is kept, and which of its entries the archives do not hold.
    void TellKept(const std::vector<std::string>& unheld);
    // A look of the listing that failed is a failure of the stop, and the first of it: raised once the archives are
    // made (the folder kept), or in place of an archive's failure, which is told.
    void RaiseFailedLook(const std::string& measurementPath) const;
    // Logs why the folder was refused and tells the operator: nothing is packed or deleted.
    void TellRefused(const std::string& measurementPath, const Poco::Exception& refusal);
    // A listed file left out of an archive for its other names: logged each time, the operator told once a run.
    void TellLeftOut(const std::string& archiveName, const std::string& file, nlink_t names);

    bool m_toldLeftOut = false;
    Poco::Logger* m_logger = nullptr;
    CDataModel* m_dataModel = nullptr;
    CObjectCollection<CArchiveFiles> m_archives;
    std::string m_currentArchiveName;
    uint32_t m_filesDone = 0;
    uint32_t m_filesTotal = 1;
    std::string m_folderPath;
    std::unique_ptr<CReachedFolder> m_folder;
    std::unique_ptr<Poco::Exception> m_folderFailure;
    bool m_folderRefused = false;
    CArchivedFolder m_folderEntries;
};

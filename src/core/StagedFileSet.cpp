/*
 * Replaces a group of files in one folder so that an interruption leaves either the old group or a
 * replacement that can still be completed. Stage takes the folder's lock and hands out a temporary
 * path for the caller to write. Commit syncs those files, writes a mark that lists them, renames
 * them over the stored files and removes the mark. The mark is the turning point: a failure before
 * it discards the staged files through Abandon, while one after it leaves them for Settle. Settle
 * takes the same lock, finishes what a mark lists and then clears stale temporary files.
 */
#include "StagedFileSet.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

const char* const CStagedFileSet::kStagingSuffix = ".tmp";
const char* const CStagedFileSet::kCommitMarkName = "replace.pending";

namespace {

// A folder is accepted with or without its trailing slash: "/d/" and "/d" with "a" both give
// "/d/a".
std::string Join(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string StagedPath(const std::string& folder, const std::string& name)
{
    return Join(folder, name + CStagedFileSet::kStagingSuffix);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the unsigned subtraction would wrap around for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name of the mark must name a file directly in the folder: the mark is read from disk.
bool IsPlainFileName(const std::string& name)
{
    // A slash or ".." could lead out of the folder, and a zero byte would cut the path short once
    // it is passed on as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Reads errno, so it has to be called straight after the failed system call, before another call
// can overwrite it.
std::string SystemError(const char* call, const std::string& path)
{
    return Poco::format("%s %s: %s", std::string(call), path, std::string(std::strerror(errno)));
}

// Hands what the file (or folder) holds to the disk before anything relies on it.
void SyncPath(const std::string& path, int flags)
{
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0)
        throw Poco::WriteFileException(SystemError("open", path));
    const int result = ::fsync(descriptor);
    // The message is built before close, which may set errno itself.
    const std::string failure = result != 0 ? SystemError("fsync", path) : "";
    ::close(descriptor);
    if (result != 0)
        throw Poco::WriteFileException(failure);
}

void SyncFolder(const std::string& folder)
{
    // Syncing a file does not cover its directory entry; renames and removals become durable
    // through a sync of the folder.
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

void RenameOver(const std::string& from, const std::string& to)
{
    // rename replaces the target in one step, so a reader opens either the old file or the new
    // one, never a partly written one.
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw Poco::WriteFileException(SystemError("rename", from));
}

// The folder's lock, taken without waiting; -1 when another process holds it or the folder cannot be opened.
int TryLockFolder(const std::string& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // flock belongs to this open descriptor, so a second attempt from the same process is refused
    // too. The kernel drops the lock when the process ends, so a crashed run does not leave the
    // folder locked.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

void WriteMark(const std::string& folder, const std::set<std::string>& names)
{
    const std::string mark = Join(folder, CStagedFileSet::kCommitMarkName);
    // The mark is staged like the files it lists. Under its final name it therefore holds the full
    // list, never a half-written one.
    const std::string staged = StagedPath(folder, CStagedFileSet::kCommitMarkName);
    {
        std::ofstream file(staged, std::ios::out | std::ios::trunc | std::ios::binary);
        for (const std::string& name : names)
            file << name << '\n';
        // Closing flushes the buffer, so the stream is tested afterwards; a full disk may show up
        // only here.
        file.close();
        if (!file)
            throw Poco::WriteFileException(SystemError("write", staged));
    }
    SyncPath(staged, O_RDONLY);
    RenameOver(staged, mark);
    // The mark must be on disk before the first stored file is replaced. Otherwise a crash could
    // leave a mix of old and new files with nothing to tell Settle about it.
    SyncFolder(folder);
}

std::vector<std::string> ReadMark(const std::string& mark, Poco::Logger& logger)
{
    std::vector<std::string> names;
    std::ifstream file(mark, std::ios::in | std::ios::binary);
    std::string name;
    while (std::getline(file, name)) {
        if (IsPlainFileName(name))
            names.push_back(name);
        else
            logger.warning(Poco::format("CStagedFileSet - Settle - %s names no file of its folder: '%s' is skipped",
                                        mark, name));
    }
    return names;
}

// Renames each staged file of the names that is still there over its stored file.
void RenameStagedFiles(const std::string& folder, const std::vector<std::string>& names)
{
    // A missing staged file counts as already renamed, which makes the step repeatable. If a run
    // stopped after "a" of "a" and "b", the next pass skips "a" and renames "b".
    for (const std::string& name : names)
        if (Poco::File(StagedPath(folder, name)).exists())
            RenameOver(StagedPath(folder, name), Join(folder, name));
}

void RemoveMark(const std::string& folder)
{
    // The renames must reach the disk before the mark goes; a crash could otherwise keep the
    // removal and lose a rename.
    SyncFolder(folder);
    const std::string mark = Join(folder, CStagedFileSet::kCommitMarkName);
    if (::unlink(mark.c_str()) != 0)
        throw Poco::WriteFileException(SystemError("unlink", mark));
    // Without this sync the mark could reappear after a crash, and Settle might then rename
    // half-written files of a later staging.
    SyncFolder(folder);
}

// A name that a staging makes: "<name>.tmp" of a file the folder stores, or the mark's own staged file.
bool IsStagingName(const std::string& entryName, const CStagedFileSet::NameRule& isStoredFileName)
{
    const std::string suffix = CStagedFileSet::kStagingSuffix;
    if (!EndsWith(entryName, suffix))
        return false;
    // For "x.dat.tmp" the rule is asked about "x.dat"; a temporary file whose stored name the rule
    // rejects is left alone.
    const std::string stored = entryName.substr(0, entryName.size() - suffix.size());
    return stored == CStagedFileSet::kCommitMarkName || isStoredFileName(stored);
}

// Removes the staged files of runs that did not complete; an entry that cannot be removed stays, logged.
void RemoveStaleStagedFiles(const std::string& folder, const CStagedFileSet::NameRule& isStoredFileName,
                            Poco::Logger& logger)
{
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        if (!IsStagingName(it.name(), isStoredFileName))
            continue;
        const std::string path = it.path().toString();
        if (::unlink(path.c_str()) == 0)
            logger.warning(Poco::format("CStagedFileSet - Settle - %s is left by a run that did not complete: removed",
                                        path));
        else
            logger.warning(Poco::format("CStagedFileSet - Settle - %s is left by a run that did not complete and "
                                        "cannot be removed: %s",
                                        path, std::string(std::strerror(errno))));
    }
}

}  // namespace

CStagedFileSet::~CStagedFileSet()
{
    // Gives up the lock but deletes nothing: files staged and never committed stay in the folder
    // until a Settle clears them.
    Release();
}

std::string CStagedFileSet::Stage(const std::string& folder, const std::string& fileName)
{
    // A set covers one folder under one lock, so moving to another folder discards what was staged
    // before. The paths are compared as text: "/d" and "/d/" count as different.
    if (!m_fileNames.empty() && folder != m_folder)
        Abandon(Poco::Logger::get("ZavLogger"));
    if (m_lockDescriptor < 0) {
        m_lockDescriptor = TryLockFolder(folder);
        if (m_lockDescriptor < 0)
            throw Poco::FileAccessDeniedException(
                Poco::format("CStagedFileSet - Stage - another run rewrites the files of %s", folder));
        m_folder = folder;
    }
    // Staging a name twice keeps one entry and returns the same path.
    m_fileNames.insert(fileName);
    return StagedPath(folder, fileName);
}

void CStagedFileSet::Commit(Poco::Logger& logger)
{
    if (m_fileNames.empty()) {
        Release();
        return;
    }
    try {
        // The contents must be durable before the mark exists, because Settle renames whatever the
        // mark lists without looking inside. A staged file that was never written fails to open
        // here, which stops the commit while the stored files are untouched.
        for (const std::string& name : m_fileNames)
            SyncPath(StagedPath(m_folder, name), O_RDONLY);
        WriteMark(m_folder, m_fileNames);
    } catch (const Poco::Exception& e) {
        // Abandon empties the names and unlocks but keeps m_folder, which the message below still
        // needs.
        Abandon(logger);
        ::unlink(StagedPath(m_folder, kCommitMarkName).c_str());
        throw Poco::WriteFileException(
            Poco::format("CStagedFileSet - Commit - the stored files of %s stay as they were", m_folder), e);
    }
    try {
        RenameStagedFiles(m_folder, std::vector<std::string>(m_fileNames.begin(), m_fileNames.end()));
        RemoveMark(m_folder);
    } catch (const Poco::Exception& e) {
        const std::string folder = m_folder;
        // The names are dropped without deleting their files: the staged files and the mark are
        // what Settle needs to finish the job.
        m_fileNames.clear();
        Release();
        throw Poco::WriteFileException(
            Poco::format("CStagedFileSet - Commit - the replacement of the stored files of %s stopped; the next "
                         "open of the measurement completes it",
                         folder),
            e);
    }
    // Reached after a full replacement; a failed or empty commit does not count.
    ++m_commitCount;
    m_fileNames.clear();
    Release();
}

void CStagedFileSet::Abandon(Poco::Logger& logger)
{
    for (const std::string& name : m_fileNames) {
        const std::string path = StagedPath(m_folder, name);
        // ENOENT is no problem here: the path was handed out but the file was never written, or it
        // is already gone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            logger.warning(Poco::format("CStagedFileSet - Abandon - cannot remove %s: %s", path,
                                        std::string(std::strerror(errno))));
    }
    m_fileNames.clear();
    Release();
}

void CStagedFileSet::Release()
{
    if (m_lockDescriptor >= 0)
        ::close(m_lockDescriptor);
    // Closing the descriptor drops the lock, and -1 makes a repeated call harmless.
    m_lockDescriptor = -1;
}

void CStagedFileSet::Settle(const std::string& folder, const NameRule& isStoredFileName, Poco::Logger& logger)
{
    // Without the lock nothing is touched, since the temporary files may belong to a run that is
    // still writing them.
    const int lock = TryLockFolder(folder);
    if (lock < 0) {
        if (Poco::File(folder).exists())
            logger.notice(Poco::format("CStagedFileSet - Settle - %s is being rewritten by another run", folder));
        return;
    }
    try {
        const std::string mark = Join(folder, kCommitMarkName);
        if (Poco::File(mark).exists()) {
            const std::vector<std::string> names = ReadMark(mark, logger);
            RenameStagedFiles(folder, names);
            RemoveMark(folder);
            logger.warning(Poco::format("CStagedFileSet - Settle - %s: the replacement of its stored files by a run "
                                        "that was stopped during it is completed",
                                        folder));
        }
        // Has to follow the completion above: run earlier, it would delete staged files that the
        // mark still lists.
        RemoveStaleStagedFiles(folder, isStoredFileName, logger);
    } catch (const Poco::Exception& e) {
        ::close(lock);
        throw Poco::WriteFileException(Poco::format("CStagedFileSet - Settle - %s", folder), e);
    }
    ::close(lock);
}

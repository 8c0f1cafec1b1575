// Replacing a whole file of the data folder (cfg_zav.xml, Notes.txt, events_eval.xml, a backup copy): the new
// content is made new beside the file under a staged name of the writer's own ("<name>.<process>-<n>.part",
// DataFile::CreateNew), may be read back by the caller, and only then is renamed over it; a reader finds the
// old file or the new one, never a part of one, and a failure at any step leaves the old file and no staged
// one. No writer ever reads back or renames another writer's staged bytes.
//
// A replaced file keeps what its name was: a symbolic link to a file inside the data folder stays a link, and
// the file it names gets the new content (one configuration shared by two folders stays shared); a link that
// leads out of the data folder is refused. The new file keeps the old one's mode (a cfg_zav.xml of mode 0600
// holds a password) and its owner where the process may set it. Replacements of one file, however its name is
// spelt, are served one after the other across threads and processes (CReplacementLock); the staged files that
// a killed writer left are removed by the next replacement of the file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace FileReplacement {

struct S_Options {
    // The data folder, inside which a symbolic link under the name may lead; empty: a link is refused.
    std::string root;
    // How a refusal names the root: "the data folder", "its measurement folder".
    std::string rootWords = "the data folder";
    // The new file and the folder's entry reach the disk before the call returns.
    bool durable = false;
    // The new file's mode where it must be another file's (a copy takes its original's); else the old
    // file's, or the default for a file that is new.
    std::optional<mode_t> mode;
    // Reads the staged file back before it replaces the old one; an exception refuses the replacement.
    std::function<void(const std::string& stagedPath)> checkStaged;
};

// The file that a replacement of the name writes: the name itself, or the file a link there leads to inside
// the root. Raises Poco::FileAccessDeniedException for a link that leads elsewhere or nowhere, and
// Poco::CreateFileException for a name (or link target) that is no regular file.
std::string ReplacedFile(const std::string& path, const std::string& root,
                         const std::string& rootWords = "the data folder");
// Whether the name is one a replacement of that file stages under ("<file>.<process>-<n>.part").
bool IsStagedPathOf(const std::string& candidate, const std::string& replacedFile);

// Replaces the file under the name by the bytes, as described above. Failures raise Poco file exceptions (or
// the checker's exception), and leave the old file as it was.
void ReplaceWhole(const std::string& path, const std::string& bytes, const S_Options& options);
// ReplaceWhole of the bytes that compose returns, called once the other replacements of the file let this one
// go, so that the bytes may rest on what the caller reads or holds from then on; what compose raises passes
// unchanged and nothing is written.
void ReplaceComposed(const std::string& path, const std::function<std::string()>& compose, const S_Options& options);

// Copies the source (a regular file, read as DataFile::OpenToRead reads) as a replacement of the target: the
// copy gets the source's mode (a backup of a cfg_zav.xml of mode 0600 is no wider) and is whole or not there.
void CopyWhole(const std::string& source, const std::string& target, S_Options options);

}  // namespace FileReplacement

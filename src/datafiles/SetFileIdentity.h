// Which file a staged set wrote under a name, as its commit mark records it, so that a settle after a crash
// tells a stored name that holds the set's file (renamed into place before the crash) from one that still
// holds the stored file, and a staged name that still holds the set's file from one whose file was removed or
// swapped since: the file's inode, size and last change of its content. The set's files are written and on
// disk before the mark, and nothing changes them after it, so each stays as recorded until it is renamed into
// place; another file under the name (the stored one, a hard link to a file elsewhere, a copy) differs in its
// inode. A folder copied with its files' times (cp -a, a move to another disk, a backup restored) gives every file
// a new inode: there, a file of the size and time of change recorded is taken as the one written, copied. The
// device is not recorded: a disk may get another number at the next start, and every file of a
// folder lies on the folder's disk.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

class CRunFolder;

struct S_SetFileIdentity {
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    static S_SetFileIdentity Of(const struct stat& status);
    // The identity as a mark holds it: "<inode> <size> <seconds>.<nanoseconds>"; Parse reads it back, false for
    // any other text.
    std::string Text() const;
    static bool Parse(const std::string& text, S_SetFileIdentity& identity);
    // The same, telling why the text is not an identity (naming the field and the text that is no number of
    // it); empty when it is one.
    static std::string WhyNotParsed(const std::string& text, S_SetFileIdentity& identity);

    // Why the entry under the name in the folder is not this file, a regular file with one name; empty when it
    // is. The entry is taken as it is (a link is not followed).
    std::string WhyNotUnder(const CRunFolder& folder, const std::string& name) const;
};

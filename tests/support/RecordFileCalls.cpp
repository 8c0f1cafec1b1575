// The order in which a process hands its files to the disk, renames and removes them, without any hook in the
// product. Preloaded into a core (LD_PRELOAD), it appends one line to the file TVK_TEST_RECORD_CALLS_TO for each
// call of fsync(), fdatasync(), rename(), renameat(), unlink() and unlinkat() that succeeded, once it returned:
//   fsync <path>            (fdatasync as fsync; the path of the descriptor, as the kernel names it)
//   rename <from> <to>
//   unlink <path>
// A path relative to a folder's descriptor is that folder's path as the kernel names it, then "/" and the name;
// any other path stands as the process gave it. Every call is passed on untouched.
#include "DescriptorPath.h"
#include "PathAtFolder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using SyncFunction = int (*)(int);
using RenameFunction = int (*)(const char*, const char*);
using RenameAtFunction = int (*)(int, const char*, int, const char*);
using UnlinkFunction = int (*)(const char*);
using UnlinkAtFunction = int (*)(int, const char*, int);

std::string PathOf(int descriptor)
{
    char path[PATH_MAX];
    return PathOfDescriptor(descriptor, path, sizeof path) ? path : "";
}

// One line, written at once to the end of the record, so that the lines of several threads do not mix.
void Record(int result, const std::string& line)
{
    const char* to = std::getenv("TVK_TEST_RECORD_CALLS_TO");
    if (result != 0 || to == nullptr || *to == '\0')
        return;
    const int record = ::open(to, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (record < 0)
        return;
    const std::string text = line + "\n";
    (void)::write(record, text.data(), text.size());
    ::close(record);
}

}  // namespace

extern "C" int fsync(int descriptor)
{
    static const auto next = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, "fsync"));
    const int result = next(descriptor);
    Record(result, "fsync " + PathOf(descriptor));
    return result;
}

extern "C" int fdatasync(int descriptor)
{
    static const auto next = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, "fdatasync"));
    const int result = next(descriptor);
    Record(result, "fsync " + PathOf(descriptor));
    return result;
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "rename"));
    const int result = next(from, to);
    Record(result, std::string("rename ") + (from != nullptr ? from : "") + " " + (to != nullptr ? to : ""));
    return result;
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto next = reinterpret_cast<RenameAtFunction>(::dlsym(RTLD_NEXT, "renameat"));
    // Read before the call: the name is gone from its folder after it.
    const std::string line = "rename " + PathAt(fromFolder, from) + " " + PathAt(toFolder, to);
    const int result = next(fromFolder, from, toFolder, to);
    Record(result, line);
    return result;
}

extern "C" int unlink(const char* path)
{
    static const auto next = reinterpret_cast<UnlinkFunction>(::dlsym(RTLD_NEXT, "unlink"));
    const std::string line = std::string("unlink ") + (path != nullptr ? path : "");
    const int result = next(path);
    Record(result, line);
    return result;
}

extern "C" int unlinkat(int folder, const char* name, int flags)
{
    static const auto next = reinterpret_cast<UnlinkAtFunction>(::dlsym(RTLD_NEXT, "unlinkat"));
    const std::string line = "unlink " + PathAt(folder, name);
    const int result = next(folder, name, flags);
    Record(result, line);
    return result;
}

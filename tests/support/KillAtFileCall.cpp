// A process killed at a chosen moment of its file work, as by a power cut or an operator's kill, without any
// hook in the product. Preloaded into a core (LD_PRELOAD), it counts the calls of rename() and unlink() on
// paths that begin with TVK_TEST_KILL_UNDER, and of renameat() and unlinkat() on names in a folder that lies
// there (the folder's descriptor read back as its path), and ends the process with SIGKILL in place of the call
// numbered TVK_TEST_KILL_AT_CALL (from 1), before that call has done anything. Other calls pass untouched.
// Where TVK_TEST_LINK_AT_CALL is set too, the file TVK_TEST_LINK_NAME is first replaced, in place of that call
// (which then goes on), by a hard link to TVK_TEST_LINK_TARGET: another process swapping a staged file at
// that moment.
// With TVK_TEST_KILL_AT_WRITE, the process is killed in place of the write() numbered so (from 1, counted apart
// from the calls above) among the writes to files that lie there and whose name holds TVK_TEST_KILL_WRITE_OF: a
// kill in the middle of writing one file.
#include "DescriptorPath.h"
#include "PathAtFolder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using RenameFunction = int (*)(const char*, const char*);
using RenameAtFunction = int (*)(int, const char*, int, const char*);
using UnlinkFunction = int (*)(const char*);
using UnlinkAtFunction = int (*)(int, const char*, int);
using WriteFunction = ssize_t (*)(int, const void*, size_t);

// The watched folder as the kernel names it too (its links resolved), so that a folder's descriptor read back
// as a path compares with it.
bool IsWatchedPath(const std::string& path)
{
    const char* under = std::getenv("TVK_TEST_KILL_UNDER");
    if (under == nullptr || *under == '\0')
        return false;
    if (path.compare(0, std::strlen(under), under) == 0)
        return true;
    char resolved[PATH_MAX];
    return ::realpath(under, resolved) != nullptr &&
           (path + "/").compare(0, std::strlen(resolved) + 1, std::string(resolved) + "/") == 0;
}

// Replaces the named file by a hard link to the target, with the calls of libc itself (not counted).
void LinkInPlace(const char* name, const char* target)
{
    static const auto removeFile = reinterpret_cast<UnlinkFunction>(::dlsym(RTLD_NEXT, "unlink"));
    if (name != nullptr && target != nullptr) {
        removeFile(name);
        ::link(target, name);
    }
}

void CountCall(const std::string& path)
{
    static std::atomic<long> calls{0};
    if (!IsWatchedPath(path))
        return;
    const long call = ++calls;
    const char* linkAt = std::getenv("TVK_TEST_LINK_AT_CALL");
    if (linkAt != nullptr && call == std::atol(linkAt))
        LinkInPlace(std::getenv("TVK_TEST_LINK_NAME"), std::getenv("TVK_TEST_LINK_TARGET"));
    const char* killAt = std::getenv("TVK_TEST_KILL_AT_CALL");
    if (killAt != nullptr && call == std::atol(killAt))
        ::kill(::getpid(), SIGKILL);
}

// A write to a file of the watched folder whose name holds the chosen text.
bool IsWatchedWrite(int descriptor)
{
    const char* named = std::getenv("TVK_TEST_KILL_WRITE_OF");
    if (descriptor <= 2 || named == nullptr || *named == '\0')
        return false;
    char path[PATH_MAX];
    if (!PathOfDescriptor(descriptor, path, sizeof path))
        return false;
    const char* slash = std::strrchr(path, '/');
    return std::strstr(slash != nullptr ? slash + 1 : path, named) != nullptr && IsWatchedPath(path);
}

void CountWrite(int descriptor)
{
    static std::atomic<long> writes{0};
    const char* killAt = std::getenv("TVK_TEST_KILL_AT_WRITE");
    if (killAt == nullptr || *killAt == '\0' || !IsWatchedWrite(descriptor))
        return;
    if (++writes == std::atol(killAt))
        ::kill(::getpid(), SIGKILL);
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count)
{
    static const auto next = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    CountWrite(descriptor);
    return next(descriptor, bytes, count);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "rename"));
    CountCall(from != nullptr ? from : "");
    return next(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto next = reinterpret_cast<RenameAtFunction>(::dlsym(RTLD_NEXT, "renameat"));
    CountCall(PathAt(fromFolder, from));
    return next(fromFolder, from, toFolder, to);
}

extern "C" int unlink(const char* path)
{
    static const auto next = reinterpret_cast<UnlinkFunction>(::dlsym(RTLD_NEXT, "unlink"));
    CountCall(path != nullptr ? path : "");
    return next(path);
}

extern "C" int unlinkat(int folder, const char* name, int flags)
{
    static const auto next = reinterpret_cast<UnlinkAtFunction>(::dlsym(RTLD_NEXT, "unlinkat"));
    CountCall(PathAt(folder, name));
    return next(folder, name, flags);
}

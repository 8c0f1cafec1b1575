// Another process that swaps a file of a folder for a link to a file elsewhere at the moment the core renames
// it: after every look the core took at the file, just before the rename. Preloaded into a core (LD_PRELOAD),
// it watches rename() and renameat(): the first renaming of a name that ends in TVK_TEST_SWAP_WHEN_RENAMED
// first puts in place of that name, in one rename of its own, a hard link to TVK_TEST_SWAP_TARGET
// (TVK_TEST_SWAP_LINK "hard") or a symbolic link to it ("symbolic"); then the call goes on as asked, and so
// renames the link. It swaps once; other calls pass untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using RenameFunction = int (*)(const char*, const char*);
using RenameAtFunction = int (*)(int, const char*, int, const char*);

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return !end.empty() && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

RenameAtFunction NextRenameAt()
{
    static const auto next = reinterpret_cast<RenameAtFunction>(::dlsym(RTLD_NEXT, "renameat"));
    return next;
}

// The link made beside the name and renamed over it, so that the name is never missing.
void SwapIfWatched(int folder, const char* name)
{
    static std::atomic<bool> swapped{false};
    if (name == nullptr || swapped.load() || !EndsWith(name, Setting("TVK_TEST_SWAP_WHEN_RENAMED")) ||
        swapped.exchange(true))
        return;
    const std::string target = Setting("TVK_TEST_SWAP_TARGET");
    const std::string beside = std::string(name) + ".swap";
    const int made = Setting("TVK_TEST_SWAP_LINK") == "symbolic"
                         ? ::symlinkat(target.c_str(), folder, beside.c_str())
                         : ::linkat(AT_FDCWD, target.c_str(), folder, beside.c_str(), 0);
    if (made != 0 || NextRenameAt()(folder, beside.c_str(), folder, name) != 0)
        std::perror("SwapAtRename");
}

}  // namespace

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "rename"));
    SwapIfWatched(AT_FDCWD, from);
    return next(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    SwapIfWatched(fromFolder, from);
    return NextRenameAt()(fromFolder, from, toFolder, to);
}

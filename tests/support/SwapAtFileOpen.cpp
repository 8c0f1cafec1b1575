// Another process that swaps a folder for a symbolic link while the core works in it: at the moment the core
// opens a chosen file (a replay reading its stored files, say). Preloaded into a core (LD_PRELOAD), it watches
// open() and openat(): the first opening of a path that ends in TVK_TEST_SWAP_WHEN_OPENED first renames the
// folder TVK_TEST_SWAP_FOLDER aside ("<folder>.aside") and puts a link to TVK_TEST_SWAP_TARGET in its place;
// then the call goes on as asked (and so opens the file through the link where the path leads there). It swaps
// once; other calls pass untouched.
#include "OpenCallHooks.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return !end.empty() && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void SwapIfWatched(const char* path, int)
{
    static std::atomic<bool> swapped{false};
    if (path == nullptr || swapped.load() || !EndsWith(path, Setting("TVK_TEST_SWAP_WHEN_OPENED")) ||
        swapped.exchange(true))
        return;
    const std::string folder = Setting("TVK_TEST_SWAP_FOLDER");
    const std::string aside = folder + ".aside";
    if (::rename(folder.c_str(), aside.c_str()) != 0 ||
        ::symlink(Setting("TVK_TEST_SWAP_TARGET").c_str(), folder.c_str()) != 0)
        std::perror("SwapAtFileOpen");
}

}  // namespace

TVK_WATCH_OPEN_CALLS(SwapIfWatched)

// Another process that swaps a folder for a symbolic link at the worst moment: just as the core opens the
// folder to list or empty it. Preloaded into a core (LD_PRELOAD), it takes its order from the file that
// TVK_TEST_SWAP_ORDER names, once the test has written it: four lines, the folder, the link's target, a folder
// to watch and a name's beginning. It then watches every opening of a directory (opendir(), or open()/openat()
// asking for one) whose name ends in the folder's last name. The first such opening after an entry with that
// beginning appeared in the watched folder (the archive that a stop writes before it removes the measurement)
// first renames the folder aside ("<folder>.aside") and puts a link to the target in its place; then the
// call goes on as asked. An optional fifth line, a number of files, makes the target a look-alike: for each
// entry of the folder set aside that has the beginning, a folder of the same name in the target with that many
// files ("file0", "file1", ...), as another process that knows the names would prepare. Other calls pass
// untouched.
#include "OpenCallHooks.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using OpenDirFunction = DIR* (*)(const char*);

std::string LastName(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Order {
    std::string folder;
    std::string target;
    std::string armedIn;
    std::string armedPrefix;
    int lookAlikeFiles = 0;
};

bool ReadOrder(Order& order)
{
    const char* path = std::getenv("TVK_TEST_SWAP_ORDER");
    if (path == nullptr)
        return false;
    std::ifstream file(path);
    if (!std::getline(file, order.folder) || !std::getline(file, order.target) || !std::getline(file, order.armedIn) ||
        !std::getline(file, order.armedPrefix))
        return false;
    std::string files;
    if (std::getline(file, files))
        order.lookAlikeFiles = std::atoi(files.c_str());
    return true;
}

void MakeLookAlikes(const Order& order, const std::string& aside)
{
    static const auto openDirectory = reinterpret_cast<OpenDirFunction>(::dlsym(RTLD_NEXT, "opendir"));
    DIR* directory = openDirectory(aside.c_str());
    if (directory == nullptr)
        return;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.rfind(order.armedPrefix, 0) != 0)
            continue;
        const std::string lookAlike = order.target + "/" + name;
        ::mkdir(lookAlike.c_str(), 0777);
        for (int i = 0; i < order.lookAlikeFiles; ++i)
            std::ofstream(lookAlike + "/file" + std::to_string(i)) << "not of the measurement";
    }
    ::closedir(directory);
}

bool IsArmed(const Order& order)
{
    static const auto openDirectory = reinterpret_cast<OpenDirFunction>(::dlsym(RTLD_NEXT, "opendir"));
    DIR* directory = openDirectory(order.armedIn.c_str());
    if (directory == nullptr)
        return false;
    bool armed = false;
    while (const dirent* entry = ::readdir(directory))
        armed = armed || std::string(entry->d_name).rfind(order.armedPrefix, 0) == 0;
    ::closedir(directory);
    return armed;
}

void SwapIfWatched(const char* path)
{
    static std::atomic<bool> swapped{false};
    Order order;
    if (path == nullptr || swapped.load() || !ReadOrder(order))
        return;
    if (LastName(path) != LastName(order.folder) || !IsArmed(order) || swapped.exchange(true))
        return;
    const std::string aside = order.folder + ".aside";
    if (::rename(order.folder.c_str(), aside.c_str()) != 0 ||
        ::symlink(order.target.c_str(), order.folder.c_str()) != 0)
        std::perror("SwapAtFolderOpen");
    if (order.lookAlikeFiles > 0)
        MakeLookAlikes(order, aside);
}

}  // namespace

extern "C" DIR* opendir(const char* path)
{
    static const auto next = reinterpret_cast<OpenDirFunction>(::dlsym(RTLD_NEXT, "opendir"));
    SwapIfWatched(path);
    return next(path);
}

namespace {

// An opening of a directory: open() or openat() asking for one.
void SwapIfDirectory(const char* path, int flags)
{
    if ((flags & O_DIRECTORY) != 0)
        SwapIfWatched(path);
}

}  // namespace

TVK_WATCH_OPEN_CALLS(SwapIfDirectory)

// Another process that acts at the worst moment of a start: just after the core made the run's folder in the data
// folder, before it opened the folder or created a file in it. Preloaded into a core (LD_PRELOAD), it watches
// mkdir() and mkdirat(): once a folder whose name begins with TVK_TEST_SWAP_PREFIX has been made in the data
// folder TVK_TEST_SWAP_DATA, it acts once, and other calls pass untouched.
// - With TVK_TEST_SWAP_OVER set, it renames that folder of its own over the new one (a rename replaces an empty
//   folder), so that the run's name leads to a folder the core never made.
// - Else it renames the data folder aside ("<data>.aside"), puts a link to the folder TVK_TEST_SWAP_TARGET in its
//   place, and there makes a look-alike of the run's folder (the same name) holding a file "outside" under each
//   name of TVK_TEST_SWAP_FILES (separated by '|'), as another process that knows the names of the run's files
//   would prepare.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using MkdirFunction = int (*)(const char*, mode_t);
using MkdirAtFunction = int (*)(int, const char*, mode_t);

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string LastName(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SwapDataFolder(const std::string& data, const std::string& madeName)
{
    const std::string target = Setting("TVK_TEST_SWAP_TARGET");
    if (::rename(data.c_str(), (data + ".aside").c_str()) != 0 || ::symlink(target.c_str(), data.c_str()) != 0)
        std::perror("SwapAfterFolderCreation");
    const std::string lookAlike = target + "/" + madeName;
    ::mkdir(lookAlike.c_str(), 0777);
    std::string names = Setting("TVK_TEST_SWAP_FILES");
    for (std::string::size_type start = 0; start <= names.size();) {
        const std::string::size_type end = names.find('|', start);
        const std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!name.empty())
            std::ofstream(lookAlike + "/" + name) << "outside";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void SwapAfter(const std::string& madeName)
{
    static std::atomic<bool> swapped{false};
    const std::string data = Setting("TVK_TEST_SWAP_DATA");
    const std::string prefix = Setting("TVK_TEST_SWAP_PREFIX");
    if (data.empty() || prefix.empty() || madeName.rfind(prefix, 0) != 0 || swapped.exchange(true))
        return;
    const std::string over = Setting("TVK_TEST_SWAP_OVER");
    if (over.empty())
        SwapDataFolder(data, madeName);
    else if (::rename(over.c_str(), (data + "/" + madeName).c_str()) != 0)
        std::perror("SwapAfterFolderCreation");
}

}  // namespace

extern "C" int mkdir(const char* path, mode_t mode)
{
    static const auto next = reinterpret_cast<MkdirFunction>(::dlsym(RTLD_NEXT, "mkdir"));
    const int result = next(path, mode);
    if (result == 0 && path != nullptr)
        SwapAfter(LastName(path));
    return result;
}

extern "C" int mkdirat(int folder, const char* path, mode_t mode)
{
    static const auto next = reinterpret_cast<MkdirAtFunction>(::dlsym(RTLD_NEXT, "mkdirat"));
    const int result = next(folder, path, mode);
    if (result == 0 && path != nullptr)
        SwapAfter(LastName(path));
    return result;
}

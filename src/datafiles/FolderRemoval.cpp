#include "FolderRemoval.h"

#include "DataFile.h"
#include "FolderEntry.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace FolderRemoval {

namespace {

[[noreturn]] void Fail(const char* call, const std::string& path)
{
    throw Poco::FileException(DataFile::CallFailure(call, path, errno));
}

std::vector<std::string> EntriesOf(const std::string& folder)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory)
        Fail("opendir", folder);
    std::vector<std::string> names;
    for (errno = 0; const dirent* entry = ::readdir(directory.get()); errno = 0) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (errno != 0)
        Fail("readdir", folder);
    return names;
}

void RemoveEntry(const std::string& path)
{
    if (FolderEntry::KindOf(path) == FolderEntry::Kind::Directory) {
        for (const std::string& name : EntriesOf(path))
            RemoveEntry(path + "/" + name);
        if (::rmdir(path.c_str()) != 0)
            Fail("rmdir", path);
        return;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        Fail("unlink", path);
}

}  // namespace

void RemoveWhole(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const FolderEntry::Kind kind = FolderEntry::KindOf(path);
    if (kind != FolderEntry::Kind::Directory)
        throw Poco::FileException(Poco::format("%s is %s, not a folder to remove", path, FolderEntry::Describe(kind)));
    RemoveEntry(path);
}

}  // namespace FolderRemoval

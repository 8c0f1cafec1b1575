// A folder reached from a folder the core trusts (the data folder's root) one name at a time, each name opened
// relative to the folder before it, and then required to be the very folder expected (S_FolderIdentity). Work
// that must stay in one measurement folder (its archive, its removal) goes through the descriptors held here,
// never through its path again: a symbolic link put in place of a folder on the way (data/ renamed away and
// replaced by a link to a look-alike elsewhere) is refused, not followed, and so is a folder that is no longer
// the one expected. Only the last name may be a link, as the operator may have made a measurement folder one;
// the folder it leads to must still be the one expected.
#pragma once

#include "FileDescriptor.h"
#include "FolderIdentity.h"

#include <string>
#include <vector>

class CReachedFolder {
public:
    // Opens start (as named, a link included: the folder as the operator set it up), requires it to be the
    // folder startExpected, then opens each of the names below it; raises Poco::FileException naming the path
    // where the way is refused or broken (Poco::FileNotFoundException where a name is absent), or the folder
    // reached when it is not the expected one.
    static CReachedFolder Reach(const std::string& start, const S_FolderIdentity& startExpected,
                                const std::vector<std::string>& names, const S_FolderIdentity& expected);

    CReachedFolder(CReachedFolder&&) = default;
    CReachedFolder& operator=(CReachedFolder&&) = default;

    // The folder that holds the reached one, and the reached folder itself.
    const CFileDescriptor& Parent() const { return m_parent; }
    const CFileDescriptor& Folder() const { return m_folder; }
    const S_FolderIdentity& Identity() const { return m_identity; }
    // The reached folder's name in its parent, and the path that names it in messages.
    const std::string& Name() const { return m_name; }
    const std::string& Path() const { return m_path; }
    // Whether the reached folder's name is a symbolic link that leads to it (a folder that lies elsewhere).
    bool IsLinked() const { return m_linked; }

private:
    CReachedFolder() = default;

    CFileDescriptor m_parent;
    CFileDescriptor m_folder;
    S_FolderIdentity m_identity;
    std::string m_name;
    std::string m_path;
    bool m_linked = false;
};

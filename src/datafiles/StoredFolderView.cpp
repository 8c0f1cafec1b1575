#include "StoredFolderView.h"

#include "StagedFileSet.h"

#include <Poco/Path.h>

#include <utility>

namespace {

// One spelling of a folder, with or without its trailing '/', so that the same folder compares equal.
std::string AsDirectory(const std::string& folder)
{
    return Poco::Path(folder, Poco::Path::PATH_UNIX).makeDirectory().toString(Poco::Path::PATH_UNIX);
}

}  // namespace

CStoredFolderView CStoredFolderView::Unsettled(const std::string& folder, Set set,
                                               std::set<std::string> namesReadStaged, const std::string& reason)
{
    CStoredFolderView view;
    view.m_folder = AsDirectory(folder);
    view.m_set = set;
    view.m_namesReadStaged = std::move(namesReadStaged);
    view.m_reason = reason;
    return view;
}

std::string CStoredFolderView::PathToRead(const std::string& folder, const std::string& fileName) const
{
    if (folder.empty())
        return fileName;
    const std::string directory = AsDirectory(folder);
    const bool readStaged = !m_folder.empty() && directory == m_folder && m_namesReadStaged.count(fileName) != 0;
    return directory + fileName + (readStaged ? CStagedFileSet::kStagingSuffix : "");
}

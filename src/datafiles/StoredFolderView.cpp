#include "StoredFolderView.h"

#include "DataFile.h"
#include "RunFolder.h"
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

bool CStoredFolderView::ReadsStaged(const std::string& directory, const std::string& fileName) const
{
    return !m_folder.empty() && directory == m_folder && m_namesReadStaged.count(fileName) != 0;
}

std::string CStoredFolderView::PathToRead(const std::string& folder, const std::string& fileName) const
{
    if (folder.empty())
        return fileName;
    const std::string directory = AsDirectory(folder);
    return directory + fileName + (ReadsStaged(directory, fileName) ? CStagedFileSet::kStagingSuffix : "");
}

CFileDescriptor CStoredFolderView::OpenToRead(const std::string& folder, const std::string& fileName) const
{
    const std::string path = PathToRead(folder, fileName);
    if (m_reached == nullptr || folder.empty() || !m_reached->IsAt(folder))
        return DataFile::OpenToRead(path);
    const bool staged = ReadsStaged(AsDirectory(folder), fileName);
    return DataFile::OpenStoredToReadIn(m_reached->Folder(),
                                        staged ? CStagedFileSet::StagedName(fileName) : fileName, path);
}

std::string CStoredFolderView::ReadWhole(const std::string& folder, const std::string& fileName) const
{
    return DataFile::ReadRest(OpenToRead(folder, fileName), PathToRead(folder, fileName));
}

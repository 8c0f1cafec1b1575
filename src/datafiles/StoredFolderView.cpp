/*
 * Maps a stored file's name to the folder entry that holds its content, then opens that entry
 * through the held folder or by path. Unsettled fills the map and the folder it applies to;
 * PathToRead and OpenToRead both resolve names through EntryToRead, so messages name the entry
 * opened.
 */
#include "StoredFolderView.h"

#include "DataFile.h"
#include "RunFolder.h"

#include <Poco/Path.h>

#include <utility>

namespace {

// One spelling of a folder, with or without its trailing '/', so that the same folder compares equal.
std::string AsDirectory(const std::string& folder)
{
    // "/data/run" and "/data/run/" both become "/data/run/", which the plain string comparison in
    // EntryToRead relies on.
    return Poco::Path(folder, Poco::Path::PATH_UNIX).makeDirectory().toString(Poco::Path::PATH_UNIX);
}

}  // namespace

CStoredFolderView CStoredFolderView::Unsettled(const std::string& folder, Set set,
                                               std::map<std::string, std::string> readFrom, const std::string& reason,
                                               const std::string& wayOut)
{
    CStoredFolderView view;
    view.m_folder = AsDirectory(folder);
    view.m_set = set;
    view.m_readFrom = std::move(readFrom);
    // Must not be empty: IsSettled tells an unsettled view by its reason alone.
    view.m_reason = reason;
    view.m_wayOut = wayOut;
    return view;
}

CStoredFolderView CStoredFolderView::Settled(Set set, const std::string& done)
{
    // m_folder stays empty, so EntryToRead returns each name unchanged.
    CStoredFolderView view;
    view.m_set = set;
    view.m_done = done;
    return view;
}

std::string CStoredFolderView::EntryToRead(const std::string& directory, const std::string& fileName) const
{
    // The directory must come from AsDirectory, or a missing '/' would bypass the map.
    if (m_folder.empty() || directory != m_folder)
        return fileName;
    const auto entry = m_readFrom.find(fileName);
    return entry != m_readFrom.end() ? entry->second : fileName;
}

std::string CStoredFolderView::PathToRead(const std::string& folder, const std::string& fileName) const
{
    if (folder.empty())
        return fileName;
    const std::string directory = AsDirectory(folder);
    return directory + EntryToRead(directory, fileName);
}

CFileDescriptor CStoredFolderView::OpenToRead(const std::string& folder, const std::string& fileName) const
{
    const std::string path = PathToRead(folder, fileName);
    // Without a held folder that is at this path, the file is opened by path.
    if (m_reached == nullptr || folder.empty() || !m_reached->IsAt(folder))
        return DataFile::OpenToRead(path);
    return DataFile::OpenStoredToReadIn(m_reached->Folder(), EntryToRead(AsDirectory(folder), fileName), path);
}

std::string CStoredFolderView::ReadWhole(const std::string& folder, const std::string& fileName) const
{
    return DataFile::ReadRest(OpenToRead(folder, fileName), PathToRead(folder, fileName));
}

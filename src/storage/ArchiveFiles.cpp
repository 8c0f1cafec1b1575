/*
 * Keeps an archive's name and its file names; Init sets the name and the data model, and AddFile
 * then fills the list.
 */
#include "ArchiveFiles.h"

#include "core/ZavException.h"

#include <algorithm>

void CArchiveFiles::Init(CDataModel* dataModel, const std::string& archiveName)
{
    if (dataModel == nullptr)
        throw ZavArchiveException("ArchiveFiles - init - incorrect inicialization!");
    try {
        m_dataModel = dataModel;
        m_name = archiveName;
    } catch (const Poco::Exception& e) {
        throw ZavArchiveException("CArchiveFiles::Init - error during initialization ...", e);
    }
}

void CArchiveFiles::AddFile(const std::string& file)
{
    if (std::find(m_files.begin(), m_files.end(), file) == m_files.end())
        m_files.push_back(file);
}

void CArchiveFiles::Clear()
{
    // The data model pointer stays set; the name is empty until Init runs again.
    m_name.clear();
    m_files.clear();
}

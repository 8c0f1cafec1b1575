// The list of files that go into one zip archive of a finished measurement: names relative to the
// measurement's data directory, each listed once, in order of first mention.
#pragma once

#include <string>
#include <vector>

class CDataModel;

class CArchiveFiles {
public:
    CArchiveFiles() = default;
    virtual ~CArchiveFiles() = default;
    CArchiveFiles(const CArchiveFiles&) = delete;
    CArchiveFiles& operator=(const CArchiveFiles&) = delete;

    // A null data model raises ZavArchiveException "ArchiveFiles - init - incorrect inicialization!".
    virtual void Init(CDataModel* dataModel, const std::string& archiveName);
    // Ignores a file already listed (exact, case-sensitive comparison).
    virtual void AddFile(const std::string& file);
    // Empties the name and the list.
    virtual void Clear();
    virtual std::string GetName() const { return m_name; }

    const std::vector<std::string>& GetFiles() const { return m_files; }

private:
    std::string m_name;
    std::vector<std::string> m_files;
    CDataModel* m_dataModel = nullptr;
};

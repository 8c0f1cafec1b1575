// A module's dump file whose layout the module writes itself (tables of profile points, HTML reports), as
// against the "name:value" sections of CModuleDump. The file is created new in the temp folder (whatever held its name
// there is removed as an entry, never written through); every
// failure to create or write it raises ZavLogicException "Cannot save into file '%s'!" with the path.
#pragma once

#include "datafiles/FileDescriptorStream.h"

#include <cstdint>
#include <memory>
#include <string>

class CModuleTextFile {
public:
    CModuleTextFile(const std::string& folder, const std::string& fileName);

    CModuleTextFile& operator<<(const std::string& text);
    CModuleTextFile& operator<<(const char* text);
    // Doubles as every module dump writes them: at most 16 significant digits, "nan" for NaN.
    CModuleTextFile& operator<<(double value);
    CModuleTextFile& operator<<(int64_t value);
    CModuleTextFile& operator<<(int value) { return *this << static_cast<int64_t>(value); }
    // Flushes and closes; a failure raises the error above.
    void Close();

    const std::string& GetPath() const { return m_path; }

private:
    [[noreturn]] void Fail() const;

    std::string m_path;
    std::unique_ptr<CDataFileOutputStream> m_file;
};

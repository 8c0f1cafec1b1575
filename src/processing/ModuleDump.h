// The dump file a processing module writes for one record when its dump switch is on: one text file per
// record in the temp folder, in sections (Constants, Input, Output or Input/Output), one "name:value" line
// per constant, input or output in slot order. Integers are written in decimal, floating-point numbers with
// up to 16 significant digits ("nan", "inf" and "-inf" for the values that are no numbers).
#pragma once

#include "datafiles/FileDescriptorStream.h"

#include <cstdint>
#include <memory>
#include <string>

class CModuleDump {
public:
    // "<module>_<record>.dump", the record index with at least four digits ("TVKCalculatorModule_0007.dump").
    static std::string FileName(const std::string& moduleName, int64_t recordIndex);
    // "<module>_<side>_<record>.dump" for a module that exists once per side: "L" when the module's first
    // signal name contains "Left", else "R".
    static std::string FileName(const std::string& moduleName, const std::string& firstSignalName,
                                int64_t recordIndex);

    // Creates the file anew in the folder; a failure raises ZavLogicException "Cannot save into file '%s'!"
    // (code 1) with the file's path, as does any failing write below.
    CModuleDump(const std::string& folder, const std::string& fileName);

    void Section(const std::string& name);
    void Line(const std::string& name, double value);
    void Line(const std::string& name, int64_t value);
    void Line(const std::string& name, int value) { Line(name, static_cast<int64_t>(value)); }
    void Line(const std::string& name, const std::string& text);
    // Flushes and closes; a failure raises the error above.
    void Close();

    const std::string& GetPath() const { return m_path; }

private:
    void Write(const std::string& text);
    [[noreturn]] void Fail() const;

    std::string m_path;
    std::unique_ptr<CDataFileOutputStream> m_file;
};

/*
 * Writes a module's values as plain text into one file that is open from construction until Close.
 * Every section and line goes through Write, and a failure to create, write or close ends in Fail,
 * so callers see a single kind of error.
 */
#include "ModuleDump.h"

#include "core/TextFormat.h"
#include "core/ZavException.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/Path.h>

std::string CModuleDump::FileName(const std::string& moduleName, int64_t recordIndex)
{
    return moduleName + "_" + Poco::NumberFormatter::format0(static_cast<Poco::Int64>(recordIndex), 4) + ".dump";
}

std::string CModuleDump::FileName(const std::string& moduleName, const std::string& firstSignalName,
                                  int64_t recordIndex)
{
    const std::string side = firstSignalName.find("Left") != std::string::npos ? "L" : "R";
    return moduleName + "_" + side + "_" + Poco::NumberFormatter::format0(static_cast<Poco::Int64>(recordIndex), 4) +
           ".dump";
}

CModuleDump::CModuleDump(const std::string& folder, const std::string& fileName)
{
    // Without makeDirectory, a folder given as "/tmp/dump" would count "dump" as its file name,
    // and setFileName would replace it. The path is stored before the file is created because Fail
    // names it.
    Poco::Path path(folder);
    path.makeDirectory();
    path.setFileName(fileName);
    m_path = path.toString();
    try {
        m_file = std::make_unique<CDataFileOutputStream>(m_path);
    } catch (const Poco::Exception&) {
        Fail();
    }
}

void CModuleDump::Section(const std::string& name)
{
    Write("\n\n====================================\n== " + name + "\n====================================\n");
}

void CModuleDump::Line(const std::string& name, double value)
{
    Write(name + ":" + TextFormat::FormatDouble(value) + "\n");
}

void CModuleDump::Line(const std::string& name, int64_t value)
{
    Write(name + ":" + std::to_string(value) + "\n");
}

void CModuleDump::Line(const std::string& name, const std::string& text)
{
    Write(name + ":" + text + "\n");
}

void CModuleDump::Close()
{
    try {
        m_file->Close();
    } catch (const Poco::Exception&) {
        Fail();
    }
}

void CModuleDump::Write(const std::string& text)
{
    *m_file << text;
    // A failed stream insertion normally just sets the stream's state, so it is tested after each
    // write.
    if (!*m_file)
        Fail();
}

void CModuleDump::Fail() const
{
    throw ZavLogicException(Poco::format("Cannot save into file '%s'!", m_path), 1);
}

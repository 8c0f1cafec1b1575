/*
 * Writes a text file piece by piece, turning numbers into strings first so that every insertion
 * ends in the string operator and its check of the stream. Poco exceptions at opening and closing
 * and a failed stream after a write all lead to Fail.
 */
#include "ModuleTextFile.h"

#include "core/TextFormat.h"
#include "core/ZavException.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

CModuleTextFile::CModuleTextFile(const std::string& folder, const std::string& fileName)
{
    // Without makeDirectory the last part of a folder given with no trailing separator would count
    // as the file name and be replaced.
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

CModuleTextFile& CModuleTextFile::operator<<(const std::string& text)
{
    *m_file << text;
    if (!*m_file)
        Fail();
    return *this;
}

CModuleTextFile& CModuleTextFile::operator<<(const char* text)
{
    return *this << std::string(text);
}

CModuleTextFile& CModuleTextFile::operator<<(double value)
{
    return *this << TextFormat::FormatDouble(value);
}

CModuleTextFile& CModuleTextFile::operator<<(int64_t value)
{
    return *this << std::to_string(value);
}

void CModuleTextFile::Close()
{
    try {
        m_file->Close();
    } catch (const Poco::Exception&) {
        Fail();
    }
}

void CModuleTextFile::Fail() const
{
    throw ZavLogicException(Poco::format("Cannot save into file '%s'!", m_path), 1);
}

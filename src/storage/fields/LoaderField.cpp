/*
 * Does the work that stored fields share: opening a file, checking its head, keeping the read
 * position and noticing the end. OpenDataFile runs ReadHeaderText, ParseHeader, CheckFormat and
 * SeekRecord in that order; the first three are virtual, so a derived class can apply its own
 * rules. The sizes and count that CheckFormat gives back steer the later reads. ReadBytes and
 * ReadRecordElements share one position in m_file and the mark m_endReached. A derived class must
 * fill m_offset, m_bytes and m_count before it relies on CheckRecordShape or PartOf.
 */
#include "LoaderField.h"

#include "StoragePath.h"
#include "storage/Loader.h"

#include "core/DataVector.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"
#include "datafiles/BlockFileReader.h"
#include "datafiles/DataFile.h"
#include "model/DataModel.h"
#include "model/Segment.h"
#include "model/Signal.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <pugixml.hpp>

#include <cctype>
#include <vector>

// Defined here rather than in the header because m_file is a unique_ptr to a type that is only
// declared there; constructor and destructor both need it complete.
CLoaderField::CLoaderField() = default;

CLoaderField::~CLoaderField()
{
    CLoaderField::Reset();
    CloseFile();
}

void CLoaderField::Init(CLoader* loader, CSignal* signal)
{
    m_owner = loader;
    m_signal = signal;
    m_name = signal != nullptr ? signal->GetSymbol() : "";
    // A derived Init has to apply the save mask after this call, or the code stays 0. The offset,
    // byte, count and element size members are not touched here; only Reset clears them.
    m_archiveCode = 0;
    m_fileTypeCode = 0;
    m_recordCount = 0;
    m_fileSize = 0;
    m_handler = signal != nullptr ? signal->GetDataHandler() : nullptr;
}

// Does not close the file, which is why the destructors also call Close or CloseFile.
void CLoaderField::Reset()
{
    m_name.clear();
    m_filePath.clear();
    m_index = -1;
    m_offset = m_bytes = m_count = m_elementSize = 0;
    m_archiveCode = m_fileTypeCode = m_recordCount = m_recordSize = m_fileElementSize = 0;
    m_fileSize = 0;
    m_logger = nullptr;
    m_owner = nullptr;
    m_signal = nullptr;
    m_handler = nullptr;
}

bool CLoaderField::Load(CDataVector* record, int fileRecordIndex)
{
    (void)record;
    (void)fileRecordIndex;
    return false;
}

std::string CLoaderField::GetSegmentName() const
{
    if (m_owner == nullptr || m_owner->GetDataModel() == nullptr)
        return "";
    const CSegment* segment = m_owner->GetDataModel()->GetSegmentOfSignal(m_signal);
    return segment != nullptr ? segment->GetName() : "";
}

Poco::Logger& CLoaderField::GetLogger()
{
    // Looked up on first use when no logger was set, and again after a Reset. Poco keeps the
    // logger, so it is not deleted here.
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return *m_logger;
}

std::string CLoaderField::PathToRead(const std::string& fileName) const
{
    return m_owner != nullptr ? m_owner->PathToRead(fileName) : StoragePath::Join("", fileName);
}

CFileDescriptor CLoaderField::OpenToRead(const std::string& fileName) const
{
    return m_owner != nullptr ? m_owner->OpenToRead(fileName) : DataFile::OpenToRead(PathToRead(fileName));
}

std::string CLoaderField::ReadWhole(const std::string& fileName) const
{
    return DataFile::ReadRest(OpenToRead(fileName), PathToRead(fileName));
}

void CLoaderField::OpenDataFile(const std::string& fileName, bool isSignalFile)
{
    // Done first, so that a failure to open the new file does not leave the former one open behind
    // the new name.
    CloseFile();
    const std::string path = PathToRead(fileName);
    m_filePath = path;
    m_file = std::make_unique<CBlockFileReader>(OpenToRead(fileName), path);
    // Record counts rest on this one size: what is appended to the file later is not counted.
    m_fileSize = m_file->GetSizeAtOpen();
    // The size is unsigned, and later code subtracts the head from it: 8000 - 8192 would wrap to a
    // huge number of records.
    if (m_fileSize < static_cast<uint64_t>(kHeadBytes))
        throw ZavLoaderException(
            Poco::format("Loader - truncated header in file : %s (%s bytes, the head alone has %d)", path,
                         std::to_string(m_fileSize), kHeadBytes));
    const std::string text = ReadHeaderText();
    // Must come before any record is read, since it sets the record and element sizes through
    // CheckFormat.
    ParseHeader(text, isSignalFile);
    m_endReached = false;
    SeekRecord(0);
}

void CLoaderField::CloseFile()
{
    m_file.reset();
}

std::string CLoaderField::ReadHeaderText()
{
    std::vector<char> head(static_cast<size_t>(kHeadBytes), '\0');
    // A read of its own, apart from the block the records are read through: opening a file takes no records.
    if (m_file)
        m_file->ReadAt(0, head.data(), head.size());
    std::string text(head.data(), head.size());
    // The cast is needed because isspace is undefined for negative char values. A NUL is not white
    // space, so NULs at the end of a head are kept.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

void CLoaderField::ParseHeader(const std::string& text, bool isSignalFile)
{
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        throw ZavLoaderException(Poco::format("Loader - invalid header in file : %s", GetFileName()));
    const std::string context = XmlCfg::AppendAttribute("Source", m_filePath, "");
    const std::string comment = Poco::format("FileName = \"%s\"", GetFileName());
    const pugi::xml_node root = XmlCfg::GetChild(document, isSignalFile ? "Signal" : "Channel", comment, context, true);
    XmlCfg::GetAttribute(root, "", "version", comment, context, true, false);
    const pugi::xml_node format = XmlCfg::GetChild(root, "Format", comment, context, true);
    std::string type = XmlCfg::GetChildText(format, "", "Type", comment, context, true, true);
    // Lets CheckFormat see one name for arrays and single values: INT16_ARRAY becomes INT16. The
    // search starts from the front after each removal, so repeated suffixes go too.
    for (std::string::size_type at = type.find("_ARRAY"); at != std::string::npos; at = type.find("_ARRAY"))
        type.erase(at, 6);
    const int32_t bytes = XmlCfg::GetChildInt(format, "Bytes", 0, comment, context, true, true);
    const int32_t length = XmlCfg::GetChildInt(format, "Length", 0, comment, context, true, true);
    std::string error;
    if (!CheckFormat(type, bytes, length, m_fileTypeCode, m_recordSize, m_fileElementSize, m_recordCount, error))
        XmlCfg::RaiseError(format, "Format", "", XmlCfg::Error, Poco::format("%s - %s", GetFileName(), error),
                           context);
}

bool CLoaderField::ReadBytes(void* target, size_t count)
{
    if (m_endReached || !m_file)
        return false;
    // A file that ends exactly behind a record is not marked by reading that record, only by the
    // next attempt. After a short read the target may hold some bytes, but they must not be used.
    if (m_file->Read(target, count) != count) {
        m_endReached = true;
        return false;
    }
    return true;
}

int CLoaderField::ReadRecordElements()
{
    // The test of the element size also guards the division at the end of this method.
    if (m_endReached || !m_file || m_fileElementSize <= 0)
        return 0;
    m_recordBytes.resize(static_cast<size_t>(m_recordSize));
    const size_t read = m_file->Read(m_recordBytes.data(), m_recordBytes.size());
    if (read != m_recordBytes.size())
        m_endReached = true;
    // Example: with elements of 8 bytes, a last read of 20 bytes gives 2 whole elements, and the 4
    // odd bytes are ignored.
    return static_cast<int>(read / static_cast<size_t>(m_fileElementSize));
}

void CLoaderField::SeekRecord(int k)
{
    // Widened before multiplying, so that offsets beyond 32 bits come out right. The file must be
    // open and k not negative; neither is checked here. Record 3 of 16 bytes starts at 8192 + 48 =
    // 8240.
    m_file->Seek(static_cast<uint64_t>(kHeadBytes) + static_cast<uint64_t>(k) * static_cast<uint64_t>(m_recordSize));
}

uint8_t* CLoaderField::PartOf(CDataVector& record) const
{
    // The part may end exactly at the record's end: offset 16 with 8 bytes fits a record of 24
    // bytes but not one of 23.
    if (record.GetData() == nullptr || m_offset < 0 || m_bytes < 0 || m_offset + m_bytes > record.GetSize())
        return nullptr;
    return record.GetData() + m_offset;
}

bool CLoaderField::CheckRecordShape(int32_t length, int32_t bytes, int32_t elementSize, int32_t& recordSize,
                                    int32_t& recordCount, std::string& error) const
{
    // On either failure the record size and count are left as they were; only the error text is
    // set.
    if (length != m_count) {
        error = "incorrect Length!";
        return false;
    }
    // A record of no bytes would make every file hold endless records.
    if (bytes != elementSize * m_count || bytes <= 0) {
        error = "incorrect Bytes!";
        return false;
    }
    recordSize = bytes;
    // The division drops a record cut short: 100 bytes behind the head with records of 32 count as
    // 3. A read by index never reaches the remaining 4 bytes, but a read in sequence does.
    recordCount = static_cast<int32_t>((m_fileSize - static_cast<uint64_t>(kHeadBytes)) / static_cast<uint64_t>(bytes));
    error.clear();
    return true;
}

/*
 * Reads fixed-size event records in sequence or by index through one shared file position.
 * ReadRecord fetches the raw bytes into m_recordBuffer and counts them, and ParseRecord turns that
 * buffer into an event. LoadNext goes on past a record that cannot be parsed, whereas Load gives
 * up on it. Since Load moves the shared position, a LoadNext after Load(k) continues with record k
 * + 1. Init fixes the record size and must run before Open.
 */
#include "LoaderEventBin.h"

#include "storage/Loader.h"

#include "core/ZavException.h"
#include "datafiles/BlockFileReader.h"
#include "model/Channel.h"
#include "model/DataEvent.h"
#include "model/EventFactory.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <Poco/Format.h>

#include <algorithm>

namespace {

const int32_t kBlockArchiveCode = 9;

}  // namespace

CLoaderEventBin::~CLoaderEventBin()
{
    CLoaderEventBin::Close();
    CLoaderEventBin::Reset();
}

void CLoaderEventBin::Init(CSignal* signal, CLoader* loader, const std::string& groupName)
{
    // Sets m_signal, m_handler and m_name, which the lines below rely on.
    CLoaderField::Init(loader, signal);
    m_channel = signal != nullptr ? signal->GetChannel() : nullptr;
    // The file is named after the channel; without one, the signal's symbol set by the base stays.
    m_name = m_channel != nullptr ? m_channel->GetName() : m_name;
    m_groupName = groupName;
    MakeFileName();
    // The argument is ignored: the mask is taken from m_signal.
    SetSaveMask(0);
    m_bytes = m_handler != nullptr ? static_cast<int32_t>(m_handler->GetRawSize()) : 0;
    // Without a handler, or with a raw size of 0, the buffer is empty. Open then counts 0 records
    // and both loads answer false, which also keeps the division in Open from meeting a zero.
    m_recordBuffer.assign(static_cast<size_t>(std::max(m_bytes, 0)), '\0');
}

void CLoaderEventBin::Reset()
{
    CLoaderField::Reset();
    m_groupName.clear();
    m_channel = nullptr;
    // Init does not set the factory again, so SetEventFactory has to be called anew after a Reset.
    m_factory = nullptr;
    m_recordBuffer.clear();
}

void CLoaderEventBin::SetSaveMask(int32_t word)
{
    (void)word;
    m_archiveCode = m_signal != nullptr ? (static_cast<uint32_t>(m_signal->GetSaveMask()) & 0xFF) : 0;
}

std::string CLoaderEventBin::StoredName() const
{
    return Poco::format("Channel_%s_%s.dat", m_groupName, m_name);
}

void CLoaderEventBin::MakeFileName()
{
    // Only the bare name; OpenDataFile later replaces it with the full path.
    m_filePath = StoredName();
}

int32_t CLoaderEventBin::GetTypeSize() const
{
    return m_handler != nullptr ? m_handler->GetRawElementSize() : 0;
}

void CLoaderEventBin::SetEventFactory(CEventFactory* factory)
{
    if (factory == nullptr)
        throw ZavLoaderException("LoaderEventBin - EventFactory - incorrect ");
    m_factory = factory;
}

bool CLoaderEventBin::CheckFormat(const std::string&, int32_t, int32_t, int32_t& typeCode, int32_t& recordSize,
                                  int32_t& elementSize, int32_t& recordCount, std::string& error)
{
    // ParseHeader passes m_recordSize and m_recordCount here, so both are 0 after the head is
    // read. Open therefore works out the count itself, and Load cannot use SeekRecord to reach a
    // record.
    typeCode = recordSize = elementSize = recordCount = 0;
    error.clear();
    return true;
}

void CLoaderEventBin::Close()
{
    CloseFile();
}

void CLoaderEventBin::Open()
{
    if (m_archiveCode != kBlockArchiveCode)
        return;
    m_recordsRead = 0;
    m_unread.Start(StoredName());
    try {
        // Refuses files shorter than the head, so the subtraction below cannot wrap. Example:
        // 10000 bytes with records of 500 leave 1808 behind the head, which makes 3 records; the
        // last 308 bytes are not counted.
        OpenDataFile(StoredName(), false);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("Loader - start - incorrect inicialization!", e);
    }
    // The whole records behind the head: one cut short by a core killed while it wrote it holds no whole event.
    m_recordCount = m_recordBuffer.empty()
                        ? 0
                        : static_cast<int32_t>((m_fileSize - kHeadBytes) / static_cast<uint64_t>(m_recordBuffer.size()));
}

bool CLoaderEventBin::LoadNext(CDataVector* record)
{
    auto* event = dynamic_cast<CDataEvent*>(record);
    if (m_archiveCode != kBlockArchiveCode || event == nullptr)
        return false;
    if (m_factory == nullptr)
        throw ZavLoaderException("LoaderEventBin - Load - incorrect event factory");
    if (m_endReached || !IsOpen() || m_recordBuffer.empty())
        return false;
    try {
        // Ends only with a parsed event or when no whole record is left, so one call may consume
        // several records.
        while (ReadRecord()) {
            if (ParseRecord(*event))
                return true;
        }
        return false;
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderEventBin - Load ", e);
    }
}

bool CLoaderEventBin::Load(CDataVector* record, int fileRecordIndex)
{
    auto* event = dynamic_cast<CDataEvent*>(record);
    // Unlike LoadNext, this does not test m_endReached, because it clears the mark itself before
    // reading.
    if (m_archiveCode != kBlockArchiveCode || event == nullptr || !IsOpen() || m_recordBuffer.empty() ||
        fileRecordIndex < 0 || fileRecordIndex >= m_recordCount)
        return false;
    if (m_factory == nullptr)
        throw ZavLoaderException("LoaderEventBin - Load - incorrect event factory");
    try {
        // The offset is built from the buffer's size, as m_recordSize is 0 for this class.
        // Example: index 2 with records of 500 bytes seeks to 8192 + 1000 = 9192.
        m_file->Seek(static_cast<uint64_t>(kHeadBytes) +
                     static_cast<uint64_t>(fileRecordIndex) * static_cast<uint64_t>(m_recordBuffer.size()));
        // Without this, ReadBytes would refuse every read by index once LoadNext had run to the
        // end.
        m_endReached = false;
        // ReadRecord adds one, so index 2 becomes record 3, the number PlaceOfLastRecord reports.
        m_recordsRead = fileRecordIndex;
        return ReadRecord() && ParseRecord(*event);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderEventBin - Load ", e);
    }
}

bool CLoaderEventBin::ParseRecord(CDataEvent& event)
{
    // A record holds its event's text, then NULs up to its size: the text ends at the first of them.
    const auto textEnd = std::find(m_recordBuffer.begin(), m_recordBuffer.end(), '\0');
    // A record filled to its last byte has no NUL, and the length is then the whole buffer. The
    // parser is therefore given the length and cannot count on a terminator.
    const int textLength = static_cast<int>(textEnd - m_recordBuffer.begin());
    return m_unread.TryRead(
        event, [this] { return PlaceOfLastRecord(); },
        [&](CDataEvent& read) { return m_factory->ParseBuffer(&read, m_recordBuffer.data(), textLength); });
}

std::string CLoaderEventBin::PlaceOfLastRecord() const
{
    // Needs at least one record read. Record 3 of 500 bytes gives 8192 + 2 x 500 = 9192, the
    // offset Load seeks to for index 2.
    const long long offset = kHeadBytes + static_cast<long long>(m_recordsRead - 1) *
                                              static_cast<long long>(m_recordBuffer.size());
    // Poco's %d takes an int, so the 64-bit offset is passed as text.
    return Poco::format("record %d at byte %s", m_recordsRead, std::to_string(offset));
}

bool CLoaderEventBin::ReadRecord()
{
    std::fill(m_recordBuffer.begin(), m_recordBuffer.end(), '\0');
    // The records lie at 8192 + k x R whatever the head says: R is the signal's current raw size.
    if (!ReadBytes(m_recordBuffer.data(), m_recordBuffer.size()))
        return false;
    // Counted before the text is parsed, so that an unreadable record uses up its number too.
    ++m_recordsRead;
    return true;
}

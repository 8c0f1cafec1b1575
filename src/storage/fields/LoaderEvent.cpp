/*
 * Serves events from an XML document held in memory. Open reads and parses the file in one go and
 * places m_cursor; after that LoadNext only walks the parsed elements and needs no file. The block
 * reader, head check and record count of the base class take no part in this. Init must come
 * before Open, since it takes the archive code from the signal, and a factory must be set before
 * the first event is asked for.
 */
#include "LoaderEvent.h"

#include "storage/Loader.h"

#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"
#include "model/EventFactory.h"
#include "model/Signal.h"
#include "model/ZAVNotification.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

namespace {

const int32_t kXmlArchiveCode = 8;

// Tests the node it is given first, so callers must pass a first child or a next sibling; given
// the current element it would return that same one. The result is a null node when no element
// follows.
pugi::xml_node NextElement(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

}  // namespace

CLoaderEvent::~CLoaderEvent()
{
    CLoaderEvent::Close();
    // m_eventList and m_cursor are plain handles into this document and must not be used once it
    // is gone.
    m_document.reset();
    CLoaderEvent::Reset();
}

void CLoaderEvent::Init(CLoader* loader, CSignal* signal)
{
    // The base sets the archive code to 0, so the mask has to be applied after this call. With a
    // null signal the code stays 0 and Open and LoadNext do nothing.
    CLoaderField::Init(loader, signal);
    MakeFileName();
    if (signal != nullptr)
        SetSaveMask(signal->GetSaveMask());
}

bool CLoaderEvent::Load(CDataVector* record, int fileRecordIndex)
{
    (void)record;
    (void)fileRecordIndex;
    return false;
}

void CLoaderEvent::SetSaveMask(int32_t word)
{
    // Example: the word 0x0809 gives 8 here, while its low byte, 9, is what CLoaderEventBin looks
    // at.
    m_archiveCode = (static_cast<uint32_t>(word) >> 8) & 0xFF;
}

void CLoaderEvent::SetEventFactory(CEventFactory* factory)
{
    if (factory == nullptr)
        throw ZavLoaderException("LoaderEvent - EventFactory - incorrect ");
    // Kept as a plain pointer and not deleted here: the factory must outlive the reading of
    // events.
    m_factory = factory;
}

void CLoaderEvent::Close()
{
    CloseFile();
}

bool CLoaderEvent::CheckFormat(const std::string&, int32_t, int32_t, int32_t&, int32_t&, int32_t&, int32_t&,
                               std::string& error)
{
    error.clear();
    return true;
}

void CLoaderEvent::Open()
{
    if (m_archiveCode != kXmlArchiveCode)
        return;
    m_eventsRead = 0;
    m_unread.Start("events.xml");
    m_filePath = PathToRead("events.xml");
    // On a second Open this frees the former document, so the old list and cursor handles are
    // stale until they are set again below.
    m_document = std::make_unique<pugi::xml_document>();
    const EventsFileReader::Result read =
        EventsFileReader::Read([this] { return ReadWhole("events.xml"); }, *m_document);
    m_eventList = read.eventList;
    m_numbering = SeparateEvents::Numbering(read.unread);
    for (const SeparateEvents::UnreadElement& element : read.unread)
        m_unread.Add(element.place, element.reason);
    // Called for its effect on m_cursor, so m_eventList must already be set; the returned text is
    // not needed.
    ReadHeaderText();
    // The events left out are told with those the factory cannot read; a file that lost no event is told too.
    const bool toldAsUnread = read.extent == EventsFileReader::Extent::EventByEvent && !read.unread.empty();
    // Whole gives no report. EventByEvent with two unread events gives none here either, as both
    // are already in m_unread; with no unread events it is reported. Any other extent is reported
    // even if m_unread has entries.
    if (read.extent != EventsFileReader::Extent::Whole && !toldAsUnread)
        ReportUnread(read);
}

void CLoaderEvent::ReportUnread(const EventsFileReader::Result& read)
{
    const std::string text =
        read.extent == EventsFileReader::Extent::UpToCut
            ? "LoaderEvent - Open - events.xml is cut short: the measurement opens with the events before the cut"
        : read.extent == EventsFileReader::Extent::EventByEvent
            ? "LoaderEvent - Open - events.xml is damaged outside its events: every event is read"
            : "LoaderEvent - Open - events.xml cannot be read: the measurement opens without its events";
    GetLogger().warning(Poco::format("%s\n\t%s", text, read.reason));
    // Without an owner or a data model the log entry above is the only trace.
    CDataModel* model = m_owner != nullptr ? m_owner->GetDataModel() : nullptr;
    if (model != nullptr)
        model->AddNotification(text, kNotificationWarning, "", read.reason);
}

std::string CLoaderEvent::ReadHeaderText()
{
    // A null event list has a null first child, so the cursor ends up null and LoadNext answers
    // false.
    m_cursor = NextElement(m_eventList.first_child());
    return "";
}

bool CLoaderEvent::LoadNext(CDataVector* record)
{
    auto* event = dynamic_cast<CDataEvent*>(record);
    if (m_archiveCode != kXmlArchiveCode || event == nullptr || !m_cursor)
        return false;
    // Checked after the cursor, so a missing factory raises only when there is an event left to
    // parse.
    if (m_factory == nullptr)
        throw ZavLoaderException("LoaderEvent - Load - incorrect event factory");
    while (m_cursor) {
        const pugi::xml_node element = m_cursor;
        // Moves on before parsing: an element that fails, even by an exception, is not met again
        // on the next call.
        m_cursor = NextElement(m_cursor.next_sibling());
        // Set before TryRead, because the lambda that names the event's place reads this member.
        m_eventsRead = m_numbering.Next();
        if (m_unread.TryRead(
                *event, [this] { return Poco::format("event %d", m_eventsRead); },
                [&](CDataEvent& read) { return m_factory->ParseEvent(&read, element); }))
            return true;
    }
    return false;
}

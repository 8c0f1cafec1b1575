#include "LoaderEvent.h"

#include "StoragePath.h"
#include "UnfinishedEventList.h"
#include "storage/Loader.h"

#include "core/XmlCfg.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/EventFactory.h"
#include "model/Signal.h"

#include <Poco/FileStream.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/NumberFormatter.h>
#include <Poco/StreamCopier.h>

namespace {

const int32_t kXmlArchiveCode = 8;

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
    m_document.reset();
    CLoaderEvent::Reset();
}

void CLoaderEvent::Init(CLoader* loader, CSignal* signal)
{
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
    m_archiveCode = (static_cast<uint32_t>(word) >> 8) & 0xFF;
}

void CLoaderEvent::SetEventFactory(CEventFactory* factory)
{
    if (factory == nullptr)
        throw ZavLoaderException("LoaderEvent - EventFactory - incorrect ");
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
    try {
        m_filePath = StoragePath::Join(m_owner != nullptr ? m_owner->GetDataDir() : "", "events.xml");
        m_document = std::make_unique<pugi::xml_document>();
        m_eventList = pugi::xml_node();
        m_cursor = pugi::xml_node();
        const pugi::xml_parse_result result = m_document->load_file(m_filePath.c_str());
        if (!result && !LoadUnfinished())
            throw ZavLoaderException(
                Poco::format("Events.xml - Cannot open file events.xml or file corrupted!\n\tOffset: %s, Message: %s",
                             Poco::NumberFormatter::format(static_cast<Poco::Int64>(result.offset)),
                             std::string(result.description())));
        ReadHeaderText();
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderEvent - Start - incorrect file!", e);
    }
}

bool CLoaderEvent::LoadUnfinished()
{
    std::string text;
    try {
        Poco::FileInputStream file(m_filePath, std::ios::in | std::ios::binary);
        Poco::StreamCopier::copyToString(file, text);
    } catch (const Poco::Exception&) {
        return false;
    }
    const std::string completed = UnfinishedEventList::Close(text);
    if (completed.empty() || !m_document->load_buffer(completed.data(), completed.size()))
        return false;
    GetLogger().warning(Poco::format("Events.xml - %s was not closed by its saver: the events up to byte %s are read",
                                     m_filePath, Poco::NumberFormatter::format(completed.size())));
    return true;
}

std::string CLoaderEvent::ReadHeaderText()
{
    m_errorSource = XmlCfg::AppendAttribute("Source", "event.xml", "");
    const pugi::xml_node root = XmlCfg::GetChild(*m_document, "Events", "", m_errorSource, true);
    XmlCfg::GetChild(root, "EventsInfo", "", m_errorSource, true);
    m_eventList = XmlCfg::GetChild(root, "EventList", "", m_errorSource, true);
    m_cursor = NextElement(m_eventList.first_child());
    return "";
}

bool CLoaderEvent::LoadNext(CDataVector* record)
{
    auto* event = dynamic_cast<CDataEvent*>(record);
    if (m_archiveCode != kXmlArchiveCode || event == nullptr || !m_cursor)
        return false;
    if (m_factory == nullptr)
        throw ZavLoaderException("LoaderEvent - Load - incorrect event factory");
    try {
        m_factory->ParseEvent(event, m_cursor);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderEvent - Load - ", e);
    }
    m_cursor = NextElement(m_cursor.next_sibling());
    return true;
}

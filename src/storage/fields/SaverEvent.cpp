/*
 * Grows an XML event list in place. CreateFile writes the opening part and Save adds one element
 * per event, both through WriteBeforeClosing, which keeps m_closingOffset at the end of the
 * content written so far. MarkWhole records that offset as a point to return to, and CutToWhole
 * goes back there and closes the document again. With an archive code other than 8, CreateFile and
 * Save do nothing, and Finish has no stream to end.
 */
#include "SaverEvent.h"

#include "UnfinishedEventList.h"

#include "storage/Saver.h"

#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "datafiles/BufferedFileWriter.h"
#include "datafiles/DataFile.h"
#include "model/Configuration.h"
#include "model/DataEvent.h"
#include "model/Signal.h"

#include <Poco/Format.h>
#include <fcntl.h>

using UnfinishedEventList::kClosingLines;

CSaverEvent::~CSaverEvent()
{
    FinishQuietly();
    CSaverEvent::Reset();
}

void CSaverEvent::Init(CSaver* saver, CSignal* signal)
{
    CSaverField::Init(saver, signal);
    SetSaveMask(signal->GetSaveMask());
}

void CSaverEvent::SetSaveMask(int32_t word)
{
    // A word of 0x0800 gives 8, the code that CreateFile and Save ask for.
    m_archiveCode = (static_cast<uint32_t>(word) >> 8) & 0xFF;
}

std::string CSaverEvent::WriteFormat()
{
    using TextFormat::XmlEscape;
    std::string text = "    <Format>\r\n";
    text += "        <Bytes></Bytes>\r\n";
    text += "        <Type>XML</Type>\r\n";
    text += "        <Length></Length>\r\n";
    text += "        <Group>" + XmlEscape(m_owner != nullptr ? m_owner->GetName() : "") + "</Group>\r\n";
    text += "        <Name>" + XmlEscape(GetSignalName()) + "</Name>\r\n";
    text += "    </Format>\r\n";
    return text;
}

void CSaverEvent::CreateFile()
{
    if (m_archiveCode != kXmlArchiveCode)
        return;
    try {
        using TextFormat::XmlEscape;
        const std::string path = GetPath();
        // The base version is called by name, so that a stream left from before is ended without
        // this class's Finish writing closing lines to it.
        CSaverField::Finish();
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
        text += Poco::format("<Events version=\"%d.%d\">\r\n", 4, 1);
        text += "    <Comment></Comment>\r\n";
        text += m_owner->WriteDescription(GetDeviceSN());
        text += WriteFormat();
        text += "    <EventsInfo>\r\n";
        const CConfiguration* configuration = m_owner->GetConfiguration();
        const auto line = [&text](const char* element, const std::string& value) {
            // The %s of Poco::format expects a std::string, hence the wrapping of the element
            // name. Only the value is escaped, as the names are literals.
            text += Poco::format("        <%s>%s</%s>\r\n", std::string(element), XmlEscape(value), std::string(element));
        };
        // Without a configuration the six elements are still written, but empty.
        line("LineName", configuration != nullptr ? configuration->LineName : "");
        line("LineCode", configuration != nullptr ? configuration->LineCode : "");
        line("LineDescription", configuration != nullptr ? configuration->LineDescription : "");
        line("LineTrack", configuration != nullptr ? configuration->LineTrack : "");
        line("SleeperType", configuration != nullptr ? configuration->LineSleeper : "");
        line("RailType", configuration != nullptr ? configuration->LineRail : "");
        text += "    </EventsInfo>\r\n";
        text += "    <EventList>\r\n";
        m_file = std::make_unique<CBufferedFileWriter>(CreateOwnFile(), path);
        m_failureRaised = false;
        // -1 means that no whole state is marked yet, and CutToWhole then leaves the file alone.
        // The offset has to be 0 before the first write, which adds the length of the opening part
        // to it.
        m_wholeBytes = -1;
        m_closingOffset = 0;
        WriteBeforeClosing(text);
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverEvent - CreateFile - ", e);
    }
}

void CSaverEvent::Save(CDataVector* record, CDataVectorInfo* layout)
{
    (void)layout;
    if (m_archiveCode != kXmlArchiveCode || !m_file)
        return;
    // The cast gives null for a null record as well as for one that is no event; both are passed
    // over without an error.
    const auto* event = dynamic_cast<const CDataEvent*>(record);
    if (event == nullptr)
        return;
    try {
        WriteBeforeClosing(event->WriteXml());
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverEvent - Save", e);
    }
}

void CSaverEvent::Finish()
{
    if (!m_file)
        return;
    try {
        // The closing lines are already in place; writing them again ends the file the same way.
        m_file->Write(kClosingLines, sizeof kClosingLines - 1);
        CloseStream();
    } catch (const Poco::Exception& e) {
        // The stream is dropped on failure too, so a second Finish finds none and returns at once.
        m_file.reset();
        throw ZavSaverException("SaverEvent - Finish - ", e);
    }
}

void CSaverEvent::WriteBeforeClosing(const std::string& text)
{
    // With the closing lines at 1000, an event of 200 bytes is written from 1000, followed by the
    // closing lines from 1200, and the position returns to 1200. The new bytes are at least as
    // long as the old closing lines, so nothing of those remains and the file needs no cutting.
    std::string bytes = text;
    bytes += kClosingLines;
    m_file->Write(bytes);
    m_closingOffset += static_cast<int64_t>(text.size());
    // Moving the write position hands the bytes to the operating system.
    if (!m_file->Seek(m_closingOffset))
        FailWrite("Save");
}

void CSaverEvent::MarkWhole()
{
    if (m_file)
        m_wholeBytes = m_closingOffset;
}

void CSaverEvent::CutToWhole()
{
    if (m_wholeBytes < 0)
        return;
    // The base cut takes the closing lines away with the later events, so they are added again;
    // O_APPEND puts them at the new end of the file.
    CSaverField::CutToWhole();
    const std::string path = GetPath();
    try {
        const CFileDescriptor file = OpenOwnFileToChange(O_APPEND);
        DataFile::WriteAll(file, kClosingLines, sizeof kClosingLines - 1, path);
    } catch (const Poco::Exception& e) {
        throw ZavSaverException(
            Poco::format("SaverField - Stop - cannot close the event list of %s: %s", path, e.displayText()));
    }
}

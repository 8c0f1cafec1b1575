// The measurement header (the configuration in force when a measurement was recorded, read back by the
// configuration loader) and events_eval.xml (every event of the current event buffer, for the GUI).

#include "DataModel.h"

#include "DataEvent.h"
#include "Device.h"
#include "Segment.h"

#include "core/DataVectorBuffer.h"
#include "core/TextFormat.h"
#include "core/Utf8Text.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/String.h>

namespace {

const int kHeaderVersion[] = {4, 1, 22, 0};
const int kEventsVersion[] = {4, 1};

}  // namespace

std::string CDataModel::CreateHeaderXml()
{
    std::string text = Poco::format("<Header version=\"%d.%d.%d.%d\" Application=\"%s\">\r\n", kHeaderVersion[0],
                                    kHeaderVersion[1], kHeaderVersion[2], kHeaderVersion[3], SystemIdentification);
    Configuration.WriteDescription(text);
    // Only the description carries the placeholders; texts appended below stay as they are.
    // The folder's name as header.xml can carry it: escaped, and valid UTF-8 whatever bytes the name holds.
    Poco::replaceInPlace(text, std::string("{IDENT_NAME}"),
                         TextFormat::XmlEscape(Utf8Text::Readable(GetMeasurementName())));
    Poco::replaceInPlace(text, std::string("{MEAS_TIMESTAMP}"),
                         Poco::DateTimeFormatter::format(GetStartTime(), "%y%m%d%H%M%S"));

    text += Variables.WriteSubtree(kVariableRoot, 4);
    text += "    <Setting>\r\n";
    text += Poco::format("        <CycleMode>%d</CycleMode>\r\n", static_cast<int>(Configuration.CycleMode));
    text += Poco::format("        <ArchiveAll>%d</ArchiveAll>\r\n", static_cast<int>(Configuration.ArchiveAll));
    text += "        <Connections>\r\n";
    for (int i = 0; i < Devices.count; ++i)
        if (Devices.items[i] != nullptr)
            text += Devices.items[i]->WriteXml();
    text += "        </Connections>\r\n";
    text += "    </Setting>\r\n";
    for (int i = 0; i < Segments.count; ++i)
        if (Segments.items[i] != nullptr)
            text += Segments.items[i]->WriteXml();
    text += "</Header>";
    return text;
}

std::string CDataModel::CreateEventsXmlHeader() const
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
           Poco::format("<Events version=\"%d.%d\">\r\n", kEventsVersion[0], kEventsVersion[1]);
}

std::string CDataModel::WriteEventsEvalXml()
{
    return WriteEventsEvalXml(nullptr);
}

std::string CDataModel::WriteEventsEvalXml(const std::function<bool(int index, std::size_t bytes)>& takeRoom)
{
    std::string text = CreateEventsXmlHeader() + "    <EventList>";
    bool whole = true;
    CDataVectorBuffer* buffer = GetEventBuffer();
    if (buffer != nullptr) {
        // Each event is held while it is written out: the data thread places events while a measurement runs
        // and frees them when it ends, and a GUI connection writes this list.
        for (int index = buffer->GetFirst(); whole && index >= 0 && index <= buffer->GetLast(); ++index) {
            const CDataObjectBuffer::CHeldRecord held(*buffer, index);
            const auto* event = dynamic_cast<const CDataEvent*>(held.Get());
            if (event == nullptr)
                continue;
            const std::string xml = event->WriteXml();
            whole = !takeRoom || takeRoom(index, xml.size());
            if (whole)
                text += xml;
        }
    }
    text += "    </EventList>";
    text += "</Events>";
    if (!whole)
        return text;
    Poco::Path path(GetTempDir(), Poco::Path::PATH_UNIX);
    path.makeDirectory();
    path.setFileName("events_eval.xml");
    SaveFile(path.toString(Poco::Path::PATH_UNIX), text);
    return text;
}

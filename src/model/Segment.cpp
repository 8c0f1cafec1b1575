/*
 * Runs a group of processing domains as one unit and carries their settings between XML and
 * memory. Run calls such as Start and Process go to the domains in the order they were added.
 * ReadXml takes in the calibration, the resampling settings and the variables, and WriteXml builds
 * the segment's XML text from them and from the signals and channels found in the domains' record
 * layouts. Init and AddDomain come before ReadXml, which needs the data model for the variables
 * and looks each resampling group up among the domains added so far.
 */
#include "Segment.h"

#include "CfgZavCalibrationEntries.h"
#include "Channel.h"
#include "DataModelAccess.h"
#include "DomainBase.h"
#include "Signal.h"
#include "SignalDataHandler.h"
#include "VariableList.h"

#include "core/DataVectorInfo.h"
#include "core/FirstFailure.h"
#include "core/TextFormat.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

const char* const kLineEnd = "\r\n";

std::string Line(const std::string& text)
{
    return text + kLineEnd;
}

std::string Escaped(const std::string& text)
{
    return TextFormat::XmlEscape(text);
}

// The value goes in as it stands, so a caller escapes free text first; the numbers need no
// escaping.
std::string CalibrationField(const char* name, const std::string& value)
{
    return Line(Poco::format("                <%s>%s</%s>", std::string(name), value, std::string(name)));
}

// The signals of every domain's record layout, in domain and layout order, each once.
std::vector<CSignal*> ListSignals(const CObjectCollection<CDomainBase>& domains)
{
    std::vector<CSignal*> signals;
    for (int d = 0; d < domains.count; ++d) {
        const CDataVectorInfo* layout = domains.items[d] != nullptr ? domains.items[d]->GetDataInfo() : nullptr;
        for (int h = 0; layout != nullptr && h < layout->GetCount(); ++h) {
            // The cast gives null for a handler of another kind, which is then skipped like a
            // handler without a signal.
            const auto* handler = dynamic_cast<const CSignalDataHandler*>(layout->GetAt(h));
            CSignal* signal = handler != nullptr ? handler->GetSignal() : nullptr;
            // A signal in the layouts of two domains keeps the place where it was found first, so
            // the order of the written XML follows the domains.
            if (signal != nullptr && std::find(signals.begin(), signals.end(), signal) == signals.end())
                signals.push_back(signal);
        }
    }
    return signals;
}

}  // namespace

CSegment::CSegment()
{
    Reset();
}

CSegment::~CSegment() = default;

// Forgets the data model and the domains but keeps the name, so Init and AddDomain have to run
// again before the next ReadXml.
void CSegment::Reset()
{
    m_dataModel = nullptr;
    m_variables.Clear();
    m_variables.SetCapacity(kVariableCapacity);
    m_domains.Clear();
    m_usedCalibration.clear();
    m_deviceSN.clear();
    m_date.clear();
    m_note.clear();
    m_ircPosition = 0;
    m_ircOrientation = 0;
    m_dornVersion = 1;
}

void CSegment::Init(const std::string& name, CDataModelAccess* dataModel, int domainCapacity)
{
    m_name = name;
    m_dataModel = dataModel;
    m_domains.SetCapacity(domainCapacity);
}

void CSegment::AddDomain(CDomainBase* domain)
{
    m_domains.Add(domain);
    // The link back to this segment is set here; the walks over the domains skip null entries.
    if (domain != nullptr)
        domain->SetSegment(this);
}

// Hands out the domains as changeable objects although the method is const, because the collection
// holds plain pointers. That is how the const WriteXml and the changing Start can share one walk.
template <typename Call>
void CSegment::ForEachDomain(Call call) const
{
    // A failing domain ends the walk; its exception goes to the data model's caller.
    for (int i = 0; i < m_domains.count; ++i) {
        if (m_domains.items[i] != nullptr)
            call(*m_domains.items[i]);
    }
}

bool CSegment::IsBehind() const
{
    bool behind = false;
    // Once one domain is behind, the later ones are not asked: with the answers no, yes, the third
    // domain's IsBehind is not called.
    ForEachDomain([&behind](CDomainBase& domain) { behind = behind || domain.IsBehind(); });
    return behind;
}

bool CSegment::Process()
{
    bool produced = false;
    ForEachDomain([&produced](CDomainBase& domain) {
        // The call stands first in the condition so that every domain gets its turn, even after an
        // earlier one has produced something. Joined as in IsBehind, the first productive domain
        // would keep the later ones from processing.
        if (domain.Process())
            produced = true;
    });
    return produced;
}

void CSegment::Pause()
{
    ForEachDomain([](CDomainBase& domain) { domain.Pause(); });
}

void CSegment::Resume()
{
    ForEachDomain([](CDomainBase& domain) { domain.Resume(); });
}

void CSegment::Rewrite()
{
    ForEachDomain([](CDomainBase& domain) { domain.Rewrite(); });
}

void CSegment::Start()
{
    ForEachDomain([](CDomainBase& domain) { domain.Start(); });
}

// Unlike the other walks, this one goes on after a failing domain, so that the rest are stopped
// too. If the first and third of three domains fail, the second is still stopped, the third's
// failure is told to the data model and the first's is raised at the end.
void CSegment::Stop()
{
    // Each domain's failure beyond the first is told here, named by the segment: only the first is raised.
    CFirstFailure failure([this](const std::exception_ptr& later) {
        if (m_dataModel != nullptr)
            m_dataModel->TellStopFailure(Poco::format("Segment '%s' - error during stop", m_name), later);
    });
    ForEachDomain([&failure](CDomainBase& domain) { failure.Run([&domain] { domain.Stop(); }); });
    // Raised only after the walk; raising inside it would leave the later domains running.
    failure.RaiseIfAny();
}

void CSegment::Open()
{
    ForEachDomain([](CDomainBase& domain) { domain.Open(); });
}

void CSegment::Close()
{
    ForEachDomain([](CDomainBase& domain) { domain.Close(); });
}

// The logger is looked up at the first call and remembered. Poco owns it, so the segment does not
// delete it.
Poco::Logger* CSegment::GetLogger()
{
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return m_logger;
}

CDomainBase* CSegment::FindDomain(const std::string& name) const
{
    return FindByName(m_domains, name);
}

// The context string grows as the reading goes down, so that an error names the place it came
// from. The variables are read from the whole segment node and therefore get the context without
// the calibration's name.
void CSegment::ReadXml(const pugi::xml_node& node, const std::string& context, bool readConstants)
{
    const pugi::xml_node setting = XmlCfg::GetChild(node, "Setting", "", context, true);
    const S_UsedCalibrationEntry used = FindUsedCalibrationEntry(node, context);
    m_usedCalibration = used.name;
    const std::string calibrationContext = XmlCfg::AppendAttribute("UsedCalibration", m_usedCalibration, context);
    ReadCalibrationEntry(used.entry, calibrationContext);
    ReadResamplingSignals(setting, calibrationContext);
    ReadVariables(node, context, readConstants);
}

void CSegment::ReadCalibrationEntry(const pugi::xml_node& entry, const std::string& context)
{
    m_deviceSN = XmlCfg::GetChildText(entry, "", "DeviceSN", "", context, true, true);
    m_date = XmlCfg::GetChildText(entry, "", "Date", "", context, true, true);
    m_note = ReadCalibrationNote(entry, context);
    m_ircPosition = XmlCfg::GetChildInt(entry, "IrcPosition", 0, "", context, true, true);
    m_ircOrientation = XmlCfg::GetChildInt(entry, "IrcOrientation", 0, "", context, true, true);
    m_dornVersion = XmlCfg::GetChildInt(entry, "DornVersion", 0, "", context, true, true);
    // Only -1 and 1 pass, so 0 is refused as well. The message quotes the element's text as
    // written, while the context carries the number read from it. The members are set before the
    // check, so a refused value is already stored when the error is raised.
    const auto checkSign = [&](const char* element, int32_t value) {
        if (value != -1 && value != 1)
            XmlCfg::RaiseError(entry, element, "", XmlCfg::Error,
                               "illegal value! - '" + XmlCfg::WholeText(entry.child(element)) + "' is not -1 or 1",
                               XmlCfg::AppendAttribute(element, std::to_string(value), context));
    };
    checkSign("IrcPosition", m_ircPosition);
    checkSign("IrcOrientation", m_ircOrientation);
}

// Shared by the load and by CalibrationNoteFault, so that a new note is judged by the very read
// that a later load applies to it.
std::string CSegment::ReadCalibrationNote(const pugi::xml_node& entry, const std::string& context)
{
    return XmlCfg::GetChildText(entry, "", "Note", "", context, true, true);
}

// Gives an empty text for a note that can be stored and loaded again, otherwise the reason for the
// operator. A note of two blanks passes the first check, comes back from the parser empty, makes
// the read raise, and is reported as "the note holds blanks alone" followed by the loader's own
// message.
std::string CSegment::CalibrationNoteFault(const std::string& note)
{
    // Written as the save writes a note and read back as a load reads it: the parser drops a text of
    // blanks alone, which leaves the required note empty.
    if (!TextFormat::IsXmlStorable(note))
        return "the note holds control characters or is not valid UTF-8";
    pugi::xml_document written;
    written.append_child("Calibration").append_child("Note").append_child(pugi::node_pcdata).set_value(note.c_str());
    std::ostringstream text;
    written.save(text);
    pugi::xml_document read;
    if (!read.load_string(text.str().c_str()))
        return "the note cannot be read back from XML";
    try {
        // The text read is not used; what counts is whether the read raises.
        ReadCalibrationNote(read.child("Calibration"), XmlCfg::AppendAttribute("Source", "cfg_zav.xml", ""));
    } catch (const Poco::Exception& e) {
        // The loader's words say where; the operator also learns what is wrong with the note.
        const bool blank = XmlCfg::IsBlankOnly(note);
        // An empty note is tested first so that it gets its own words; for other notes that are
        // not blank, the loader's message stands alone.
        const std::string what = note.empty() ? "the note is empty" : blank ? "the note holds blanks alone" : "";
        return what.empty() ? e.message() : what + " (cfg_zav.xml needs a note: " + e.message() + ")";
    }
    return "";
}

void CSegment::ReadResamplingSignals(const pugi::xml_node& setting, const std::string& context)
{
    XmlCfg::SelectNodes(setting, "ResamplingSignal", "", context);
    // Type and step are read and checked before the domain is looked up, so a step of 0 is an
    // error even for a group this segment does not have. The unit is checked only for a domain
    // that exists.
    for (pugi::xml_node element : setting.children("ResamplingSignal")) {
        const std::string group = XmlCfg::GetAttribute(element, "", "Group", "", context, false, false);
        const std::string groupContext = XmlCfg::AppendAttribute("Group", group, context);
        const std::string method = XmlCfg::GetAttribute(element, "", "Type", "", groupContext, true, true);
        const std::string units = XmlCfg::GetAttribute(element, "", "Units", "", groupContext, false, false);
        const std::string step = XmlCfg::GetAttribute(element, "", "Step", "", groupContext, true, true);
        // Read whole in a configuration, and as the number at the start of the text in a stored header.xml, as
        // files written before were read ("0.25m" is 0.25 there, with a warning).
        const double stepValue =
            XmlCfg::ReadDouble(element, "ResamplingSignal", "Step", step, XmlCfg::Value, "", groupContext);
        // A domain of no length would never be completed: the core would measure and store nothing, and say
        // nothing of why.
        if (!(stepValue > 0.0))
            XmlCfg::RaiseError(element, "ResamplingSignal", "Step", XmlCfg::Value,
                               Poco::format("the step '%s' is not above 0", step), groupContext);
        // The domain gets the text of the number, not the text of the file, so letters after the
        // number, as in "0.25m", are not passed on.
        const std::string stepText = TextFormat::FormatDouble(stepValue);
        const std::string signal = XmlCfg::GetText(element, "", "", groupContext, true);
        // Settings for a domain that this segment does not have are ignored.
        if (CDomainBase* domain = FindDomain(group)) {
            // The core's domains are distance domains: a resampler counts its steps along the track in metres.
            XmlCfg::RequireUnitOfKind(element, "ResamplingSignal", "Units", units, UnitKind::Length, "Step", step,
                                      groupContext);
            domain->SetResamplingParams(signal, method, units, stepText);
        }
    }
}

void CSegment::ReadVariables(const pugi::xml_node& node, const std::string& context, bool readConstants)
{
    // The variable list belongs to the data model, so a segment that was reset and not initialised
    // again raises here instead of following a null pointer.
    if (m_dataModel == nullptr)
        throw ZavLogicException(Poco::format("Segment(%s) - ReadXml - invalid DataModel handler!", m_name));
    // A segment's Variable may have an empty value.
    m_dataModel->GetVariableList().ReadSubtree(node, context, kVariableSegment, readConstants, false, &m_variables);
}

// The text is put together by hand, so names and other free texts pass through Escaped; an
// unescaped "&" or "<" would make the result unreadable as XML.
std::string CSegment::WriteXml() const
{
    std::string text = Line(Poco::format("    <Segment Name=\"%s\">", Escaped(m_name)));
    text += Line("        <Setting>");
    text += Line(Poco::format("            <UsedCalibration>%s</UsedCalibration>", Escaped(m_usedCalibration)));
    ForEachDomain([&text](const CDomainBase& domain) {
        // The return ends only this domain's turn; the walk goes on with the next.
        if (!domain.IsResampled())
            return;
        text += Line(Poco::format(
            "            <ResamplingSignal Group=\"%s\" Type=\"%s\" Step=\"%s\" Units=\"%s\">%s</ResamplingSignal>",
            Escaped(domain.GetName()), Escaped(domain.GetResamplingMethod()), Escaped(domain.GetResamplingStep()),
            Escaped(domain.GetResamplingUnit()), Escaped(domain.GetResamplingSignal())));
    });
    text += Line("        </Setting>");
    // The same variable list is written twice under different kinds: here as the segment's
    // variables, and further down as the calibration's, inside the Calibration element.
    text += CVariableList::WriteSubtree(m_variables, kVariableSegment, 8);
    text += Line("        <Algorithm>") + WriteSignals() + Line("        </Algorithm>");
    text += Line("        <CalibrationList>");
    // Just one entry is written, the calibration in use; its Name repeats the UsedCalibration
    // above, which ties the two together.
    text += Line("            <Calibration>");
    text += CalibrationField("Name", Escaped(m_usedCalibration));
    text += CalibrationField("Date", Escaped(m_date));
    text += CalibrationField("Note", Escaped(m_note));
    text += CalibrationField("DeviceSN", Escaped(m_deviceSN));
    text += CalibrationField("IrcPosition", std::to_string(m_ircPosition));
    text += CalibrationField("IrcOrientation", std::to_string(m_ircOrientation));
    text += CalibrationField("DornVersion", std::to_string(m_dornVersion));
    text += CVariableList::WriteSubtree(m_variables, kVariableCalibration, 16);
    text += WriteChannels();
    text += Line("            </Calibration>");
    text += Line("        </CalibrationList>");
    text += Line("    </Segment>");
    return text;
}

std::string CSegment::WriteSignals() const
{
    std::string text;
    // Signals are reached through the record layouts alone, so one that no domain records is not
    // written.
    for (const CSignal* signal : ListSignals(m_domains))
        text += signal->WriteXml();
    return text;
}

std::string CSegment::WriteChannels() const
{
    std::vector<const CChannel*> written;
    std::string text;
    for (const CSignal* signal : ListSignals(m_domains)) {
        const CChannel* channel = signal->GetChannel();
        // Several signals may share a channel, which is written once, at its first signal: of
        // three signals with channels A, A and none, only A is written.
        if (channel == nullptr || std::find(written.begin(), written.end(), channel) != written.end())
            continue;
        written.push_back(channel);
        text += channel->WriteXml();
    }
    return text;
}

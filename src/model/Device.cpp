/*
 * Holds one device of a configuration: its identity, the connection it is reached through and its
 * sampling rate, and converts these to and from a ConnectionInfo XML element. Reading picks a
 * connection class from the Type attribute, fills it from the child elements and hands it to
 * SetConnection; sampling is read afterwards. Writing works the other way, choosing the child
 * elements by the stored type string and casting the connection object to the matching class. Init
 * has to supply the device type before ReadXml, which compares the element's DeviceType with it.
 */
#include "Device.h"

#include "ConnectionTypeFile.h"
#include "ConnectionTypeFunc.h"
#include "ConnectionTypeSerial.h"
#include "ConnectionTypeTCP.h"

#include "core/DataVectorInfo.h"
#include "core/TextFormat.h"
#include "core/UnitConverter.h"
#include "core/XmlCfg.h"

#include <Poco/Format.h>

#include <cstdlib>

namespace {

const char* const kLineEnd = "\r\n";

// The Enabled attribute of a configuration is read whole, as every number of the configuration ("yes" would
// disable the device untold); a stored file's counts by its leading digits, as atoi does and as it always did: text
// without digits reads as 0.
bool ReadEnabled(const pugi::xml_node& node, const std::string& text, const std::string& context)
{
    // Any non-zero number enables the device, so "2" counts the same as "1".
    if (XmlCfg::ReadsNumbersWhole())
        return XmlCfg::ReadInt64(node, "ConnectionInfo", "Enabled", text, XmlCfg::Error, "", context) != 0;
    // Base 10 stops at the first non-digit: "1x" gives 1 and enables the device, while "0x1" gives
    // 0 and disables it.
    return std::strtol(text.c_str(), nullptr, 10) != 0;
}

std::string Escaped(const std::string& text)
{
    return TextFormat::XmlEscape(text);
}

// Builds one indented child line of ConnectionInfo. The content goes in as it is, so callers pass
// free text through Escaped first; escaping here as well would turn "&amp;" into "&amp;amp;". The
// name is wrapped in std::string because the %s of Poco::format expects that type, not a char
// pointer.
std::string Element(const char* name, const std::string& content)
{
    return Poco::format("                <%s>%s</%s>", std::string(name), content, std::string(name)) + kLineEnd;
}

}  // namespace

// Sharing Reset with later reuse keeps a new device and a reset one in the same state.
CDevice::CDevice()
{
    Reset();
}

CDevice::~CDevice() = default;

// Enabled goes back to true, so a configuration without an Enabled attribute leaves a fresh device
// switched on.
void CDevice::Reset()
{
    m_deviceType.clear();
    m_name.clear();
    m_type.clear();
    m_samplingDomain.clear();
    m_samplingUnits.clear();
    m_connection.reset();
    m_dataLayout = nullptr;
    m_samplingValue = 0.0;
    m_effectiveSamplingValue = 0.0;
    m_enabled = true;
    m_simulated = false;
    m_simulating = false;
}

// Sets the identity and the configured sampling only. The connection, the data layout, the flags
// and the effective sampling value keep what they had, so call Reset first when a device is
// reused.
void CDevice::Init(const std::string& deviceType, const std::string& name, const std::string& type,
                   const std::string& samplingDomain, const std::string& samplingUnits, double samplingValue)
{
    m_deviceType = deviceType;
    m_name = name;
    m_type = type;
    m_samplingDomain = samplingDomain;
    m_samplingUnits = samplingUnits;
    m_samplingValue = samplingValue;
}

// Gives 0 as long as no data layout is set, so callers that divide by the size have to check for
// it.
int CDevice::GetSampleSize() const
{
    return m_dataLayout != nullptr ? m_dataLayout->GetRecordSize() : 0;
}

// Takes ownership of the connection and destroys the one held before. The type string must fit the
// class of the object: WriteConnection selects by the string and then casts, and a mismatched pair
// is written without its connection elements.
void CDevice::SetConnection(const std::string& type, std::unique_ptr<CConnectionType> connection, bool simulated)
{
    m_type = type;
    m_connection = std::move(connection);
    SetSimulated(simulated);
}

void CDevice::ReadXml(const pugi::xml_node& node, const std::string& context)
{
    // A missing or empty attribute leaves the flag as it was instead of disabling the device.
    const std::string enabled = XmlCfg::GetAttribute(node, "", "Enabled", "", context, false, false);
    if (!enabled.empty())
        SetEnabled(ReadEnabled(node, enabled, context));

    const std::string deviceType = XmlCfg::GetAttribute(node, "", "DeviceType", "", context, true, true);
    if (deviceType != m_deviceType)
        XmlCfg::RaiseError(node, "ConnectionInfo", "DeviceType", XmlCfg::Error,
                           Poco::format("device type mishmash, DeviceType='%s', Requested='%s'!", deviceType,
                                        m_deviceType),
                           context);

    ReadConnection(node, context);
    ReadSampling(node, context);
}

void CDevice::ReadConnection(const pugi::xml_node& node, const std::string& context)
{
    // Matching is exact and case-sensitive, so "eth" ends in the unknown-type error. The two
    // simulated types pass true to SetConnection, which is how the simulated state follows from
    // Type without an attribute of its own.
    const std::string type = XmlCfg::GetAttribute(node, "", "Type", "", context, true, true);
    if (type == "RS232") {
        ReadSerial(node, context);
    } else if (type == "ETH") {
        ReadEthernet(node, context);
    } else if (type == "SIMULFUNC") {
        auto connection = std::make_unique<CConnectionTypeFunc>();
        connection->Init(XmlCfg::GetChildText(node, "", "Func", "", context, false, false));
        SetConnection(type, std::move(connection), true);
    } else if (type == "SIMULFILE") {
        ReadSimulationFile(node, context);
    } else {
        XmlCfg::RaiseError(node, "ConnectionInfo", "Type", XmlCfg::Error, Poco::format("unknown Type='%s'!", type),
                           context);
    }
}

void CDevice::ReadSerial(const pugi::xml_node& node, const std::string& context)
{
    const std::string port = XmlCfg::GetChildText(node, "", "Port", "", context, true, true);
    const int32_t speed = XmlCfg::GetChildInt(node, "Speed", 0, "", context, true, true);
    // SpeedInit falls back to Speed: with Speed 9600 and no SpeedInit, both are 9600.
    const int32_t speedInit = XmlCfg::GetChildInt(node, "SpeedInit", speed, "", context, false, false);
    auto connection = std::make_unique<CConnectionTypeSerial>();
    connection->Init(port, speed, speedInit);
    // The port number is derived by the connection from the port name, so the name can be checked
    // only after Init. A result of 0 counts as an unknown port.
    if (connection->GetPortNumber() == 0)
        XmlCfg::RaiseError(node, "Port", "", XmlCfg::Error, Poco::format("unknown Port='%s'", port), context);
    SetConnection("RS232", std::move(connection), false);
}

// Reads the elements in two passes. The first collects whatever is present, since the protocol and
// the form in use decide what is needed; the branches then read the needed elements again with
// stricter flags. TCP has a short form (Address and Port) and a long one (DestinationAddress and
// DestinationPort), and both end up in the destination fields.
void CDevice::ReadEthernet(const pugi::xml_node& node, const std::string& context)
{
    const std::string protocol = XmlCfg::GetChildText(node, "", "Protocol", "", context, false, false);
    std::string sourceAddress = XmlCfg::GetChildText(node, "", "SourceAddress", "", context, false, false);
    std::string destinationAddress = XmlCfg::GetChildText(node, "", "DestinationAddress", "", context, false, false);
    std::string address = XmlCfg::GetChildText(node, "", "Address", "", context, false, false);
    int32_t sourcePort = XmlCfg::GetChildInt(node, "SourcePort", 0, "", context, false, false);
    int32_t destinationPort = XmlCfg::GetChildInt(node, "DestinationPort", 0, "", context, false, false);
    int32_t port = XmlCfg::GetChildInt(node, "Port", 0, "", context, false, false);

    if (protocol == "TCP") {
        if (!address.empty()) {
            // The short form: Address and Port name the peer.
            port = XmlCfg::GetChildInt(node, "Port", 0, "", context, true, true);
            // A non-empty Address wins over the long form: source and destination elements given
            // beside it are ignored.
            sourceAddress.clear();
            sourcePort = 0;
            destinationAddress = address;
            destinationPort = port;
        } else {
            // The result is dropped on purpose. Address is known to be empty here, so the stricter
            // read serves only to report it, under the name used by the short form.
            if (destinationAddress.empty())
                XmlCfg::GetChildText(node, "", "Address", "", context, true, true);
            destinationPort = XmlCfg::GetChildInt(node, "DestinationPort", 0, "", context, true, true);
        }
    } else if (protocol == "UDP") {
        sourceAddress = XmlCfg::GetChildText(node, "", "SourceAddress", "", context, true, true);
        sourcePort = XmlCfg::GetChildInt(node, "SourcePort", 0, "", context, true, true);
        destinationAddress = XmlCfg::GetChildText(node, "", "DestinationAddress", "", context, true, true);
        destinationPort = XmlCfg::GetChildInt(node, "DestinationPort", 0, "", context, true, true);
    } else {
        XmlCfg::RaiseError(node, "Protocol", "", XmlCfg::Error, Poco::format("unknown Protocol='%s'", protocol),
                           context);
    }
    auto connection = std::make_unique<CConnectionTypeTCP>();
    connection->Init(protocol, sourceAddress, sourcePort, destinationAddress, destinationPort, 0);
    SetConnection("ETH", std::move(connection), false);
}

void CDevice::ReadSimulationFile(const pugi::xml_node& node, const std::string& context)
{
    const std::string file = XmlCfg::GetChildText(node, "", "File", "", context, true, true);
    const int32_t fileType = XmlCfg::GetChildAttributeInt(node, "File", "Type", 1, 10, "", context, false, false);
    const std::string separator = XmlCfg::GetChildAttribute(node, "", "File", "Separator", "", context, false, false);
    auto connection = std::make_unique<CConnectionTypeFile>();
    connection->Init(file, fileType, separator);
    SetConnection("SIMULFILE", std::move(connection), true);
}

void CDevice::ReadSampling(const pugi::xml_node& node, const std::string& context)
{
    // The domain "NONE" means no sampling: units and both values are cleared and the Sampling text
    // is not looked at.
    m_samplingDomain = XmlCfg::GetChildAttribute(node, "", "Sampling", "domain", "", context, false, false);
    if (m_samplingDomain == "NONE") {
        m_samplingUnits.clear();
        m_samplingValue = 0.0;
        m_effectiveSamplingValue = 0.0;
        return;
    }
    m_samplingUnits = XmlCfg::GetChildAttribute(node, "", "Sampling", "Units", "", context, false, false);
    // Every device thread takes its sampling as a rate in Hz.
    XmlCfg::RequireUnitOfKind(node, "Sampling", "Units", m_samplingUnits, UnitKind::Frequency, "Sampling",
                              XmlCfg::WholeText(node.child("Sampling")), context);
    // The value is kept in the base unit while m_samplingUnits keeps the configured one. With a
    // unit of 1000 Hz, a configured 2 is stored as 2000, so it must not be converted again.
    // Without units the number is taken as it stands.
    const double configured = XmlCfg::GetChildDouble(node, "Sampling", "", context, true, true, 0.0);
    const double value = m_samplingUnits.empty() ? configured : UnitConverter::ToBase(m_samplingUnits, configured);
    m_samplingValue = value;
    m_effectiveSamplingValue = value;
}

// Gives an empty string when the device has no connection, so callers can append the result
// unconditionally. Enabled is not part of the output.
std::string CDevice::WriteXml() const
{
    if (!m_connection)
        return "";
    std::string text = Poco::format("            <ConnectionInfo DeviceType=\"%s\" Name=\"%s\" Type=\"%s\">",
                                    Escaped(m_deviceType), Escaped(m_name), Escaped(m_type)) +
                       kLineEnd;
    text += WriteConnection();
    const double effective = GetEffectiveSamplingValue();
    // The stored value is already in the base unit, so the base unit is written beside it. A
    // configured 2 in a unit of 1000 Hz comes out as 2000 with the base unit, which reads back as
    // the same rate; writing the configured unit would multiply it by 1000 on the next read.
    const std::string baseUnits = m_samplingUnits.empty() ? "" : UnitConverter::GetBaseUnit(m_samplingUnits);
    // An effective value of exactly 0 is written as an empty element, not as "0".
    text += Poco::format("                <Sampling domain=\"%s\" Units=\"%s\">%s</Sampling>",
                         Escaped(m_samplingDomain), Escaped(baseUnits),
                         effective == 0.0 ? std::string() : TextFormat::FormatDouble(effective)) +
            kLineEnd;
    text += std::string("            </ConnectionInfo>") + kLineEnd;
    return text;
}

// A cast that does not fit the type string yields null, and the elements of that connection are
// then left out.
std::string CDevice::WriteConnection() const
{
    std::string text;
    if (m_type == "RS232") {
        if (const auto* serial = dynamic_cast<const CConnectionTypeSerial*>(m_connection.get())) {
            text += Element("Port", Escaped(serial->GetPort()));
            // The cast prints the speed as unsigned: a stored -1294967296 appears as 3000000000.
            text += Element("SpeedInit", std::to_string(static_cast<uint32_t>(serial->GetSpeedInit())));
            text += Element("Speed", std::to_string(static_cast<uint32_t>(serial->GetSpeed())));
        }
    } else if (m_type == "ETH") {
        if (const auto* ethernet = dynamic_cast<const CConnectionTypeTCP*>(m_connection.get())) {
            const std::string protocol = Element("Protocol", Escaped(ethernet->GetProtocol()));
            text += protocol;
            // TCP is always written in the short form, whichever form was read. A source address
            // or port from the long form is therefore not carried over.
            if (ethernet->GetProtocol() == "TCP") {
                text += Element("Address", Escaped(ethernet->GetDestinationAddress()));
                text += Element("Port", std::to_string(ethernet->GetDestinationPort()));
            } else if (ethernet->GetProtocol() == "UDP") {
                text += Element("SourceAddress", Escaped(ethernet->GetSourceAddress()));
                text += Element("SourcePort", std::to_string(ethernet->GetSourcePort()));
                text += Element("DestinationAddress", Escaped(ethernet->GetDestinationAddress()));
                text += Element("DestinationPort", std::to_string(ethernet->GetDestinationPort()));
                text += protocol;
            }
        }
    } else if (m_type == "SIMULFUNC") {
        if (const auto* function = dynamic_cast<const CConnectionTypeFunc*>(m_connection.get()))
            text += Element("Func", Escaped(function->GetFunction()));
    } else if (m_type == "SIMULFILE") {
        if (const auto* file = dynamic_cast<const CConnectionTypeFile*>(m_connection.get()))
            text += Poco::format("                <File Separator=\"%s\">%s</File>", Escaped(file->GetSeparatorText()),
                                 Escaped(file->GetFile())) +
                    kLineEnd;
    }
    return text;
}

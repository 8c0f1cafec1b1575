#include "Channel.h"

#include "CalibrationTypeKQ.h"
#include "CalibrationTypeKQProf.h"
#include "CalibrationTypeMinMax.h"
#include "CalibrationTypeProfilTab.h"
#include "Device.h"
#include "TrimText.h"

#include "core/TextFormat.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

namespace {

const char* const kLineEnd = "\r\n";
const std::string kLinearMode = "KQ";

std::string Line(const std::string& text)
{
    return text + kLineEnd;
}

std::string ValueLine(const char* name, const std::string& value)
{
    return Line(Poco::format("                    <%s>%s</%s>", std::string(name), value, std::string(name)));
}

// A table or exclusion text as its own indented line between the element's start and end lines.
std::string BlockLines(const char* name, const std::string& text)
{
    return Line(Poco::format("                    <%s>", std::string(name))) +
           Line("                      " + TextFormat::XmlEscape(TrimText(text))) +
           Line(Poco::format("                    </%s>", std::string(name)));
}

bool IsKQMinMaxSwitch(const std::string& from, const std::string& to)
{
    return (from == kLinearMode && to == "MinMax") || (from == "MinMax" && to == kLinearMode);
}

}  // namespace

std::string FormatChannelName(const std::string& deviceName, const std::string& channelSource, int number)
{
    return Poco::format("%s_%s_%03d", deviceName, channelSource, number);
}

// The mode a channel settles on is the element's own whenever it differs from the one the channel had (or the
// load is refused): what the element gives follows from the mode it names.
bool GivesCalibration(const pugi::xml_node& channelElement)
{
    const std::string mode = channelElement.child("ChanNum").attribute("Mode").value();
    return !mode.empty() && mode != "None";
}

bool GivesKQ(const pugi::xml_node& channelElement)
{
    return kLinearMode == channelElement.child("ChanNum").attribute("Mode").value();
}

CChannel::CChannel()
{
    Reset();
}

CChannel::~CChannel() = default;

void CChannel::Reset()
{
    m_device = nullptr;
    m_name.clear();
    m_deviceName.clear();
    m_chanSource.clear();
    m_mode.clear();
    m_defaultMode.clear();
    m_chanNum = 0;
    m_rawDataType = 0;
    SetCalibration(nullptr);
}

void CChannel::Init(const std::string& deviceName, const std::string& channelSource, const std::string& defaultMode,
                    int16_t channelNumber, int32_t rawDataType, const CObjectCollection<CDevice>& devices)
{
    m_deviceName = deviceName;
    m_chanSource = channelSource;
    m_mode = defaultMode;
    m_defaultMode = defaultMode;
    m_chanNum = channelNumber;
    m_rawDataType = rawDataType;
    m_name = FormatChannelName(deviceName, channelSource, channelNumber);
    for (int i = 0; i < devices.count; ++i) {
        CDevice* device = devices.GetAt(i);
        if (device != nullptr && device->GetName() == deviceName) {
            m_device = device;
            return;
        }
    }
    throw ZavCfgException(Poco::format("Channel(%s, %s, %d) - init - use unknown device!", deviceName, channelSource,
                                       static_cast<int>(channelNumber)));
}

void CChannel::SetCalibration(std::unique_ptr<CCalibrationType> calibration)
{
    std::atomic_store(&m_calibration, std::shared_ptr<CCalibrationType>(std::move(calibration)));
}

std::string CChannel::SettleMode(const pugi::xml_node& node, const std::string& context, const std::string& fallback)
{
    const std::string configured = XmlCfg::GetChildAttribute(node, "", "ChanNum", "Mode", "", context, false, false);
    if (configured == fallback)
        return fallback;
    // A built-in channel fixes its kind of calibration; only "None" and the two linear kinds may be swapped.
    if (fallback.empty() || fallback == "None" || configured == "None" || IsKQMinMaxSwitch(fallback, configured))
        return configured;
    XmlCfg::RaiseError(node, "ChanNum", "Mode", XmlCfg::Error,
                       Poco::format("change calibration mode Default='%s' -> Configuration='%s' - unknown or unsupported!",
                                    fallback, configured),
                       context);
}

void CChannel::ReadXml(const pugi::xml_node& node, const std::string& context, const CObjectCollection<CDevice>*)
{
    S_ChannelSetting setting{m_mode, ShareCalibration()};
    try {
        ReadInto(setting, node, context);
    } catch (...) {
        m_mode = setting.mode;
        throw;
    }
    Take(setting);
}

void CChannel::ReadInto(S_ChannelSetting& setting, const pugi::xml_node& node, const std::string& context) const
{
    setting.mode = SettleMode(node, context, setting.mode);
    std::unique_ptr<CCalibrationType> calibration = ReadCalibration(node, context, setting.mode);
    if (calibration)
        setting.calibration = std::move(calibration);
}

void CChannel::Take(const S_ChannelSetting& setting)
{
    m_mode = setting.mode;
    if (ShareCalibration() != setting.calibration)
        std::atomic_store(&m_calibration, setting.calibration);
}

std::unique_ptr<CCalibrationType> CChannel::ReadCalibration(const pugi::xml_node& node, const std::string& context,
                                                            const std::string& mode)
{
    // The values are read first, so that only the check of the calibration object itself becomes a
    // "calibration error!"; a missing or bad value keeps its own report.
    const auto checked = [&](auto make) -> std::unique_ptr<CCalibrationType> {
        try {
            return make();
        } catch (const ZavCfgException& e) {
            XmlCfg::RaiseError(node, "ChanNum", "Mode", XmlCfg::Error, "calibration error!", context, &e);
        }
    };
    const auto readDouble = [&](const char* name) {
        return XmlCfg::GetChildDouble(node, name, "", context, true, true, 0.0);
    };
    const auto readInt = [&](const char* name) { return XmlCfg::GetChildInt(node, name, 0, "", context, true, true); };

    if (mode == kLinearMode) {
        const double k = readDouble("k");
        const double q = readDouble("q");
        XmlCfg::GetChildDouble(node, "Delay", "", context, false, false, 0.0);  // checked, not used
        return checked([&] {
            auto calibration = std::make_unique<CCalibrationTypeKQ>();
            calibration->Init(k, q);
            return calibration;
        });
    }
    if (mode == "MinMax") {
        const double minF = readDouble("MinF");
        const double maxF = readDouble("MaxF");
        const double ofsF = readDouble("OfsF");
        const int32_t minI = readInt("MinI");
        const int32_t maxI = readInt("MaxI");
        const int32_t ofsI = readInt("OfsI");
        return checked([&] {
            auto calibration = std::make_unique<CCalibrationTypeMinMax>();
            calibration->Init(maxF, minF, ofsF, maxI, minI, ofsI);
            return calibration;
        });
    }
    if (mode == "KQProf") {
        const std::string table = XmlCfg::GetChildText(node, "", "KQProfTab", "", context, true, true);
        const double alfa0 = readDouble("alfa0");
        const std::string exclude = XmlCfg::GetChildText(node, "", "Exclude", "", context, true, false);
        return checked([&] {
            auto calibration = std::make_unique<CCalibrationTypeKQProf>();
            calibration->Init(table, alfa0, exclude);
            return calibration;
        });
    }
    if (mode == "ProfilTable") {
        const std::string table = XmlCfg::GetChildText(node, "", "ProfilTab", "", context, true, true);
        // The table's numbers are read where the profiles are computed: a configuration's are held to the rule
        // of its other numbers now, so that a measurement does not run with a coefficient the file never held.
        const std::string fault = XmlCfg::ReadsNumbersWhole() ? CCalibrationTypeProfil::FirstNumberNotWhole(table) : "";
        if (!fault.empty())
            XmlCfg::RaiseError(node, "ProfilTab", "", XmlCfg::Error, fault, context);
        const double alfa0 = readDouble("alfa0");
        const double y0 = readDouble("Y0");
        const double z0 = readDouble("Z0");
        return checked([&] {
            auto calibration = std::make_unique<CCalibrationTypeProfilTab>();
            calibration->Init(table, alfa0, y0, z0);
            return calibration;
        });
    }
    if (mode.empty() || mode == "None")
        return nullptr;
    XmlCfg::RaiseError(node, "ChanNum", "Mode", XmlCfg::Error, "unsuported calibration mode", context);
}

std::string CChannel::WriteXml() const
{
    // The calibration the channel converts its raw values with, whatever mode the element read last named: one of
    // mode "None" leaves the calibration an earlier element of the same file gave, and an evaluation makes the
    // channel's values again through what header.xml records.
    const std::shared_ptr<CCalibrationType> calibration = ShareCalibration();
    const S_WrittenCalibration written = WriteCalibration(calibration.get());
    const std::string& mode = written.mode.empty() ? m_mode : written.mode;
    if (mode.empty())
        return "";
    std::string text = Line("                <Channel>");
    text += Line(Poco::format("                    <ChanNum Device=\"%s\" ChanSource=\"%s\" Mode=\"%s\">%d</ChanNum>",
                              TextFormat::XmlEscape(m_deviceName), TextFormat::XmlEscape(m_chanSource),
                              TextFormat::XmlEscape(mode), static_cast<int>(m_chanNum)));
    text += written.lines;
    text += Line("                </Channel>");
    return text;
}

CChannel::S_WrittenCalibration CChannel::WriteCalibration(const CCalibrationType* calibration)
{
    // Full precision, so that a measurement read back from its header calibrates as it was recorded.
    const auto number = [](const char* name, double value) { return ValueLine(name, TextFormat::FormatDouble(value)); };
    const std::string delay = ValueLine("Delay", "0");
    if (const auto* kq = dynamic_cast<const CCalibrationTypeKQ*>(calibration)) {
        const S_KQ pair = kq->GetKQ();
        return {kLinearMode, number("k", pair.k) + number("q", pair.q) + delay};
    }
    if (const auto* minMax = dynamic_cast<const CCalibrationTypeMinMax*>(calibration)) {
        // Reading requires all six constants, so all six are written.
        return {"MinMax", number("MinF", minMax->GetMinF()) + number("MaxF", minMax->GetMaxF()) +
                              number("OfsF", minMax->GetOfsF()) + ValueLine("MinI", std::to_string(minMax->GetMinI())) +
                              ValueLine("MaxI", std::to_string(minMax->GetMaxI())) +
                              ValueLine("OfsI", std::to_string(minMax->GetOfsI()))};
    }
    if (const auto* kqProf = dynamic_cast<const CCalibrationTypeKQProf*>(calibration))
        return {"KQProf", BlockLines("KQProfTab", kqProf->GetTable()) + number("alfa0", kqProf->GetAlfa0()) +
                              BlockLines("Exclude", kqProf->GetExclude()) + delay};
    if (const auto* profil = dynamic_cast<const CCalibrationTypeProfilTab*>(calibration))
        return {"ProfilTable", BlockLines("ProfilTab", profil->GetTable()) + number("alfa0", profil->GetAlfa0()) +
                                   number("Y0", profil->GetY0()) + number("Z0", profil->GetZ0()) + delay};
    return {"", ""};
}

/*
 * Runs a measuring card through a driver object, or replaces it with computed samples or a
 * replayed file. Set-up picks the source from the device type and, for a real card with an open
 * link, identifies and configures it; BRXStartMeasure then starts the stream, ProcessData reads
 * and parses records in batches, and StopMeasure ends it. The driver commands share m_response, so
 * an answer must be used before the next command. m_simulation stands for both replacements and
 * m_fileSimulation for the replay alone, which has a driver of its own and so shares the reading
 * path with the card.
 */
#include "BrxThread.h"

#include "DeviceThreadMutex.h"

#include "BRX/BrxDevice.h"
#include "BRX/BrxDeviceSimulation.h"
#include "BRX/BrxExceptions.h"
#include "core/DataTypeInfo.h"
#include "core/ZavException.h"
#include "devices/links/Rs232.h"
#include "model/BrxDevice.h"
#include "model/ConnectionTypeFile.h"
#include "model/ConnectionTypeFunc.h"
#include "model/ConnectionTypeSerial.h"
#include "model/ConnectionTypeTCP.h"
#include "model/DataModel.h"
#include "model/Variable.h"
#include "model/ZAVNotification.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>

namespace {

const int kSetUpLogPriority = 5;
const int64_t kAfterConfigurationMs = 100;
const int64_t kAfterCommandMs = 1;
const int kHeaderDashes = 71;
const int kPercentSigns = 36;
const uint8_t kBatteryLowBit = 0x40;
const int kPeripheralCmdBytes = 10;
const uint16_t kSamplingLen = 2;
const int kMaxPacketBytes = 255;
const uint16_t kTcpReplayPort = 6666;

// The text of an answer's data bytes.
std::string MakeStringFromBuffer(const BRX::BrxResponse& response)
{
    // The reported length is not taken as it stands: -1 gives an empty text, and a length above
    // kRecordDataBytes is cut to the size of the data buffer.
    const int32_t length = std::clamp<int32_t>(response.dataLength, 0, static_cast<int32_t>(BRX::kRecordDataBytes));
    return std::string(reinterpret_cast<const char*>(response.data), static_cast<size_t>(length));
}

// The card ends each identification text with one character that is no part of it, after any blanks.
std::string IdentificationText(const BRX::BrxResponse& response)
{
    // Trailing blanks go first, then one more character: "V12#" followed by two blanks becomes
    // "V12#" and then "V12". A text of nothing but blanks ends up empty, and the second step is
    // skipped.
    std::string text = MakeStringFromBuffer(response);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (!text.empty())
        text.pop_back();
    return text;
}

std::string Hex(uint32_t value, int width = 0)
{
    // With a width the number is padded with zeros: 10 at width 2 gives "0A", without a width "A".
    return width > 0 ? Poco::NumberFormatter::formatHex(value, width) : Poco::NumberFormatter::formatHex(value);
}

std::string Percents()
{
    return std::string(kPercentSigns, '%');
}

// Whether an exception nested anywhere in the chain carries code 1 (a command error the card reported).
bool HasNestedCommandError(const Poco::Exception& exception)
{
    // The search starts one level down, so the code of the outer exception itself does not count.
    for (const Poco::Exception* nested = exception.nested(); nested != nullptr; nested = nested->nested()) {
        if (nested->code() == 1)
            return true;
    }
    return false;
}

int64_t WholeMs(const Poco::Timestamp& from, const Poco::Timestamp& to)
{
    // Poco counts timestamps in microseconds. The fraction is dropped, so 2999 microseconds give 2
    // ms.
    return static_cast<int64_t>((to - from) / 1000.0);
}

}  // namespace

CBrxThread::CBrxThread()
{
    // Gives the shared answer a defined content before the first command fills it.
    BRX::ResetResponse(m_response);
}

CBrxThread::~CBrxThread()
{
    try {
        // In a destructor this runs the class's own HwDispose even if a derived class overrides
        // it, because the derived part is already gone.
        HwDispose();
    } catch (...) {
        // A destructor must not raise; the driver is gone either way.
    }
}

std::string CBrxThread::HeaderLine(const std::string& operation)
{
    return "BRXThread::" + operation + " " + std::string(kHeaderDashes, '-');
}

CBrxDevice& CBrxThread::Card() const
{
    // The cast gives null both for a missing device and for one of another type, so callers can
    // use the returned reference without a check.
    auto* card = dynamic_cast<CBrxDevice*>(GetDevice());
    if (card == nullptr)
        throw ZavLogicException(Poco::format("BRXThread - Device (%s) is no measuring card!", DeviceName()));
    return *card;
}

void CBrxThread::LogToBrxLogger(const std::string& text)
{
    Poco::Logger::get("BrxLogger").information(text);
}

BRX::BrxDevice* CBrxThread::CreateDevice(BRX::BrxDevice* driver)
{
    // Handing back the present driver lets its open link survive a repeated set-up; ConnectSerial
    // then tries that link before it opens a new one.
    return driver != nullptr ? driver : new BRX::BrxDevice(Clock());
}

// Set-up at HwStandBy --------------------------------------------------------------------------------------

bool CBrxThread::OnHwStandBy()
{
    // The card is left alone until the observer "Data" has reached HwStandBy; false tells the
    // caller that nothing was set up.
    if (DataModel()->GetObserverState("Data") != SystemState::HwStandBy)
        return false;
    return InitDevice();
}

bool CBrxThread::InitDevice()
{
    // No device thread publishes its board while the card is being set up.
    std::lock_guard<std::mutex> lock(DeviceThreadMutex());
    try {
        // Each failure leaves as a ZavLogicException. A Poco exception is kept inside it as the
        // cause, a standard one passes on just its text.
        SetUpDevice();
    } catch (const Poco::Exception& e) {
        throw ZavLogicException("BRXThread::InitDevice->Error", e);
    } catch (const std::exception& e) {
        throw ZavLogicException(Poco::format("BRXThread::InitDevice->Unspecified error: %s", std::string(e.what())));
    } catch (...) {
        throw ZavLogicException("BRXThread::InitDevice->Unspecified system error");
    }
    return true;
}

void CBrxThread::SetUpDevice()
{
    // Both flags are cleared first because the device type may have changed since an earlier
    // set-up, and later steps decide by them whether to talk to a card.
    m_simulation = false;
    m_fileSimulation = false;
    LogDevice("InitDevice", 8);
    LogToBrxLogger(HeaderLine("InitDevice"));
    Log(Percents(), kSetUpLogPriority);

    CBrxDevice& card = Card();
    const std::string& type = card.GetType();
    card.SetSimulating(type == "SIMULFUNC");
    // -1 means that no change of speed is asked for; ConnectSerial is the one place that replaces
    // it.
    int32_t newBaud = -1;
    if (type == "SIMULFUNC") {
        const auto* function = dynamic_cast<const CConnectionTypeFunc*>(card.GetConnection());
        LogDevice("Connect:", kSetUpLogPriority);
        LogDevice(Poco::format("Simulation: Func: %s, SamplingValue: %s\n",
                               function != nullptr ? function->GetFunction() : std::string(),
                               Poco::NumberFormatter::format(card.GetSamplingValue())),
                  kSetUpLogPriority);
        SetBoardInfo("Simulation", "BRXFUNC", "");
        m_simulation = true;
    } else if (type == "SIMULFILE") {
        SetUpFileSimulation();
    } else {
        // A replay left from an earlier set-up cannot talk to a card.
        if (dynamic_cast<BRX::BrxDeviceSimulation*>(m_driver.get()) != nullptr)
            m_driver.reset();
        BRX::BrxDevice* driver = CreateDevice(m_driver.get());
        // Reset only for a new object: resetting a unique_ptr to the pointer it already holds
        // would delete the driver and keep a dangling pointer.
        if (driver != m_driver.get())
            m_driver.reset(driver);
        if (type == "RS232")
            ConnectSerial(newBaud);
        else if (type == "ETH")
            ConnectNetwork();
    }
    // The replay answers only the operations of a measurement; the card's set-up is for a real card.
    if (!m_simulation && m_driver && m_driver->IsOpen())
        IdentifyAndConfigure(newBaud);
    // Runs for the simulations as well as for a card, after the source has been set up.
    PublishResamplingFreq();
    Log(Percents(), kSetUpLogPriority);
}

void CBrxThread::SetUpFileSimulation()
{
    CBrxDevice& card = Card();
    const auto* file = dynamic_cast<const CConnectionTypeFile*>(card.GetConnection());
    if (file == nullptr)
        throw ZavLogicException("BRXThread::InitDevice - no replay file configured");
    LogDevice("Connect:", kSetUpLogPriority);
    LogDevice(Poco::format("Simulation: File: %s, FileType: %s, SamplingValue: %s\n", file->GetFile(),
                           std::string(file->GetFileType() == 0 ? "dump" : "channel"),
                           Poco::NumberFormatter::format(card.GetSamplingValue())),
              kSetUpLogPriority);
    SetBoardInfo("Simulation", "BRXFILE", "");
    // The former driver is destroyed before the replay is built, so the two never exist side by
    // side.
    m_driver.reset();
    auto* replay = new BRX::BrxDeviceSimulation(Clock());
    // Ownership passes to m_driver before the replay is configured, so an exception from the calls
    // below does not leak it.
    m_driver.reset(replay);
    replay->SetTcpConfig("empty", kTcpReplayPort, false, BRX::BrxDevice::kInterfaceTcp);
    replay->SetDataConf(card.GetSampleSize(), file->GetFile(), true);
    // Must be set before ConfigureDevice: it makes ConfigureCard stop after the sizes, counts and
    // channel list, before any command. The baud rate of 0 passed below is therefore not used.
    m_simulation = true;
    m_fileSimulation = true;
    ConfigureDevice(0);
}

void CBrxThread::ConnectSerial(int32_t& newBaud)
{
    const auto* serial = dynamic_cast<const CConnectionTypeSerial*>(Card().GetConnection());
    if (serial == nullptr)
        throw ZavLogicException("BRXThread::InitDevice - no serial connection configured");
    const int port = serial->GetPortNumber();
    int speed = serial->GetSpeedInit();
    // The card is first contacted at SpeedInit and switched to Speed by the configuration; a card that does
    // not answer at SpeedInit is contacted once more at Speed and left there.
    for (bool firstAttempt = true;; firstAttempt = false) {
        // WaitForCommunication turns a Poco failure into false, so a silent open link does not end
        // up in the handler below but is closed and opened again in the same attempt.
        try {
            if (m_driver->IsOpen() && WaitForCommunication())
                return;  // the open link still answers and stays in use
            if (m_driver->IsOpen()) {
                LogDevice("CloseComm", 3);
                m_driver->CloseComm();
            }
            LogDevice("Connect:", kSetUpLogPriority);
            LogDevice(Poco::format("RS232 - Com: %d, Speed: %d, Rts: %d, Dtr: %d, Reset: %d\n", port, speed, 0, 0, 0),
                      kSetUpLogPriority);
            m_driver->SetRs232Config(port, speed, false, false);
            // Example with SpeedInit 9600 and Speed 115200: if the link opens at 9600, newBaud
            // becomes 115200 and the configuration sends it to the card. If that attempt raises,
            // the link is opened at 115200 and newBaud stays -1.
            if (firstAttempt && serial->GetSpeed() != serial->GetSpeedInit())
                newBaud = serial->GetSpeed();
            return;
        } catch (const Poco::Exception&) {
            // The second failure goes on to InitDevice, so there are at most two attempts.
            if (!firstAttempt)
                throw;
            LogDevice("CloseComm", 3);
            m_driver->CloseComm();
            speed = serial->GetSpeed();
        }
    }
}

void CBrxThread::ConnectNetwork()
{
    const auto* network = dynamic_cast<const CConnectionTypeTCP*>(Card().GetConnection());
    if (network == nullptr)
        throw ZavLogicException("BRXThread::InitDevice - no network connection configured");
    // The comparison is exact. For any other protocol no link is opened here, and SetUpDevice goes
    // on to identify a card only if the driver is open.
    const std::string& protocol = network->GetProtocol();
    if (protocol == "TCP") {
        LogDevice("Connect:", kSetUpLogPriority);
        LogDevice(Poco::format("TCP - : Addr: %s, Port: %d, Reset: %d\n", network->GetDestinationAddress(),
                               network->GetDestinationPort(), 0),
                  kSetUpLogPriority);
        LogDevice("Initialize", 7);
        m_driver->SetTcpConfig(network->GetDestinationAddress(), static_cast<uint16_t>(network->GetDestinationPort()),
                               false, BRX::BrxDevice::kInterfaceTcp);
    } else if (protocol == "UDP") {
        LogDevice("Connect:", kSetUpLogPriority);
        LogDevice(Poco::format("UDP - : Addr: %s, Port: %d, Reset: %d\n", network->GetDestinationAddress(),
                               network->GetDestinationPort(), 0),
                  kSetUpLogPriority);
        LogDevice("Initialize", 7);
        // The card is reached from the local source endpoint at the destination endpoint.
        m_driver->SetUdpConfig(network->GetSourceAddress(), static_cast<uint16_t>(network->GetSourcePort()),
                               network->GetDestinationAddress(), static_cast<uint16_t>(network->GetDestinationPort()),
                               false, BRX::BrxDevice::kInterfaceUdp);
    }
}

void CBrxThread::IdentifyAndConfigure(int32_t newBaud)
{
    LogDevice("StopMeasurement", 7);
    m_driver->StopMeasurement(m_response);  // a measurement may still run on the card
    LogDevice("ConfigureControlSwitch", 7);
    m_driver->ConfigureWorkWitEeprom(m_response);
    LogDevice("QueryIdent", 7);
    m_driver->SendCommandAndReadResponse(BRX::BrxRequest{BRX::kCmdIdent, 0, nullptr}, m_response);
    // Without a ready answer the identification is skipped and the board information stays as it
    // was, but the configuration below still follows.
    if (m_response.responseCode == BRX::kRespReady) {
        LogDevice("Identification:", kSetUpLogPriority);
        std::string texts[3];
        // The order matters to the log line and to SetBoardInfo: index 0 is the serial number, 1
        // the version and 2 the firmware. The third text is logged only in the combined line.
        for (uint8_t which = 0; which < 3; ++which) {
            LogDevice("QueryIdentification", 7);
            m_driver->QueryIdentification(m_response, which);
            texts[which] = IdentificationText(m_response);
            if (which < 2)
                LogDevice(texts[which], kSetUpLogPriority);
        }
        LogDevice(Poco::format("VER = %s, SN = %s, FW = %s", texts[1], texts[0], texts[2]), kSetUpLogPriority);
        SetBoardInfo(texts[0], texts[1], texts[2]);
    }
    ConfigureDevice(newBaud);
    // Reached after a warning too, because ConfigureDevice swallows it; any other failure leaves
    // before the pause.
    SleepMs(kAfterConfigurationMs);
}

void CBrxThread::PublishResamplingFreq()
{
    // The name is put together from the device name, so a device "X" publishes "XResamplingFreq".
    // The value is the configured rate, not the one the card reports back, which ConfigureCard
    // stores as the effective value.
    DataModel()->SetVariable(Poco::format("%sResamplingFreq", DeviceName()), Card().GetSamplingValue(), "",
                             kVariableRuntime);
}

// Configuration of the card ----------------------------------------------------------------------------------

bool CBrxThread::ConfigureDevice(int32_t newBaud)
{
    // A warning ends ConfigureCard at the step that raised it, so its later steps do not run, yet
    // set-up goes on and true is returned. Any other failure is raised again as a
    // ZavLogicException and stops the set-up.
    try {
        ConfigureCard(newBaud);
    } catch (const BRX::BRXWarning& e) {
        Log(Poco::format("BrxThread::ConfigureDevice - Warning : %s", e.displayText()), 4);
    } catch (const Poco::Exception& e) {
        throw ZavLogicException("BRXThread::ConfigureDevice->Error", e);
    } catch (const std::exception& e) {
        throw ZavLogicException(Poco::format("BRXThread::ConfigureDevice->System error: %s", std::string(e.what())));
    } catch (...) {
        throw ZavLogicException("BRXThread::ConfigureDevice->Fatal Error");
    }
    return true;
}

void CBrxThread::LogChannelLayout(uint8_t* channelList)
{
    LogDevice(Poco::format("  Channels : AD = %d, IRC = %d, DI = %d, DO = %d", static_cast<int>(m_adCount),
                           static_cast<int>(m_ircCount), static_cast<int>(m_diCount), static_cast<int>(m_doCount)),
              kSetUpLogPriority);
    // The sum of the counts may exceed the list, so the loop is capped at its size. Counts of 4,
    // 2, 1 and 1 ask for 8 entries.
    const int entries = std::min(kChannelListBytes, m_adCount + m_ircCount + m_diCount + m_doCount);
    std::string list;
    for (int i = 0; i < entries; ++i) {
        if (i > 0)
            list += ", ";
        list += Poco::NumberFormatter::format(static_cast<int>(channelList[i]));
    }
    LogDevice("      List : " + list, kSetUpLogPriority);
}

void CBrxThread::RefuseUnusablePacketSize(const CBrxDevice& card)
{
    // The packet size travels in one byte: 0 would leave the card with its own size (and the stream cut at
    // a size the core does not know), a larger value would be cut to its low byte.
    const int packetSize = card.GetPacketSize();
    // 1 and 255 are still accepted. A packet of 300 bytes would otherwise travel as 44, its low
    // byte, and one of 256 as 0.
    if (packetSize < 1 || packetSize > kMaxPacketBytes)
        throw ZavCfgException(Poco::format("BRXThread::ConfigureDevice - packet size %d (%d records of %d bytes) "
                                           "is not 1 to %d bytes, the card is left unconfigured",
                                           packetSize, card.GetRecordsPerPacket(), card.GetSampleRecordSize(),
                                           kMaxPacketBytes));
}

void CBrxThread::ConfigureCard(int32_t newBaud)
{
    CBrxDevice& card = Card();
    // The counts and sizes are copied into members before the simulation branch, because the
    // replay needs them as much as a card does.
    m_adCount = static_cast<uint8_t>(card.CountAdChannels());
    m_ircCount = static_cast<uint8_t>(card.CountIrcChannels());
    m_diCount = static_cast<uint8_t>(card.CountDigChannels());
    m_doCount = static_cast<uint8_t>(card.CountDogChannels());
    m_sampleSize = card.GetSampleSize();
    m_adValueSize = card.GetAdValueSize();
    m_ircValueSize = card.GetIrcValueSize();
    m_diValueSize = card.GetDigValueSize();
    m_doValueSize = card.GetDogValueSize();
    // The requested rate stands in as the effective one until a card has reported its own; for the
    // replay it remains.
    card.SetEffectiveSamplingValue(card.GetSamplingValue());

    // Zeroed, so that entries that GetChannelList does not fill have a defined value.
    uint8_t channelList[kChannelListBytes] = {};
    // A simulation ends here: the layout is logged, and no command reaches the driver.
    if (m_simulation) {
        LogDevice("GetMUXConfig", 7);
        card.GetChannelList(channelList, kChannelListBytes);
        LogChannelLayout(channelList);
        return;
    }

    LogToBrxLogger(HeaderLine("ConfigureDevice"));
    // Checked before this method sends its first command, so a wrong packet size does not leave
    // the card half configured by the steps below.
    RefuseUnusablePacketSize(card);
    LogDevice("StopMeasurement", 7);
    m_driver->StopMeasurement(m_response);
    LogDevice("ConfigureMUX", 7);
    m_driver->ConfigureMUX(m_response);
    LogDevice("ResetIRC", 7);
    m_driver->ResetIRC(m_response);
    LogDevice("XSW", 7);
    m_driver->XSW(m_response);
    LogDevice("Configure:", kSetUpLogPriority);
    LogDevice("GetMUXConfig", 7);
    card.GetChannelList(channelList, kChannelListBytes);
    LogChannelLayout(channelList);

    // The card's multiplexer learns which physical channels make up a sample: analogue, encoder, digital in,
    // digital out.
    LogDevice("ConfigureMUXSchema", 7);
    m_driver->ConfigureMUXSchema(m_response, m_adCount, m_ircCount, m_diCount, m_doCount, channelList);

    LogDevice("GetActualPacketSize", 7);
    LogDevice("QueryDeviceConfigurationParsed", 7);
    uint8_t packetSize = 0, samplingFreqMult = 0, samplingLenDiv = 0, warningLowVolt = 0, powerOffLowVolt = 0;
    uint16_t samplingFreq = 0, samplingLen = 0;
    uint8_t peripheralCmd[kPeripheralCmdBytes] = {};
    uint32_t comPortType = 0, baudRate = 0;
    // The present settings are read because the write below passes the peripheral commands back
    // unchanged. Of the other values only baudRate is looked at, for the log line; the second
    // query overwrites them all.
    m_driver->QueryDeviceConfigurationParsed(packetSize, samplingFreq, samplingFreqMult, samplingLen, samplingLenDiv,
                                             warningLowVolt, powerOffLowVolt, peripheralCmd, comPortType, baudRate);
    // This only announces the change; the speed itself travels with ConfigureDevice below. The
    // comparison is made in 64 bits because one side is unsigned and the other signed.
    if (newBaud != -1 && static_cast<int64_t>(baudRate) != newBaud)
        LogDevice(Poco::format("  Change speed - %d", newBaud), kSetUpLogPriority);

    const double samplingValue = card.GetSamplingValue();
    // The fraction is dropped: 250.5 is requested as 250.
    const int samplingWhole = static_cast<int>(samplingValue);
    LogDevice(Poco::format("  Sampling Freq (req)  : %d %s, Packetsize: 0x%s, Datasize: 0x%s", samplingWhole,
                           card.GetSamplingUnits(), Hex(static_cast<uint32_t>(card.GetPacketSize()) & 0xFF),
                           Hex(static_cast<uint32_t>(card.GetSampleRecordSize()) & 0xFF)),
              kSetUpLogPriority);

    // RefuseUnusablePacketSize has already limited the size to 1 to 255, so the mask cuts nothing
    // off here.
    const uint8_t newPacketSize = static_cast<uint8_t>(card.GetPacketSize() & 0xFF);
    // The rate travels in 16 bits; of a larger whole number only the low 16 bits remain.
    const uint16_t newSamplingFreq = static_cast<uint16_t>(samplingWhole & 0xFFFF);
    // A level beyond the int range truncates as the x86 conversion does, not into undefined behaviour.
    const auto batteryLevel = [this](NumericValue level) {
        // The level is cut to a whole number and then to its low byte, so 11.8 is sent as 11.
        return static_cast<uint8_t>(DataTypeInfo::TruncateToInt32(DataModel()->GetNumericValue(level)) & 0xFF);
    };
    const uint8_t newWarningLowVolt = batteryLevel(NumericValue::WarnBat);
    const uint8_t newPowerOffLowVolt = batteryLevel(NumericValue::OffBat);
    // When no change is asked for, -1 turns into 4294967295 here, and that is the number passed to
    // the driver and shown in the log.
    const uint32_t newBaudRate = static_cast<uint32_t>(newBaud);
    // Two digits for each byte keep the text readable as bytes: 10 bytes give 20 digits.
    std::string peripheralText;
    for (uint8_t byte : peripheralCmd)
        peripheralText += Hex(byte, 2);
    LogDevice("ConfigureDevice:", 7);
    LogDevice(Poco::format("  packetSize = %s, samplingFreq = %s, samplingFreqMult = %s, samplingLen = %s, "
                           "samplingLenDiv = %s",
                           Poco::NumberFormatter::format(static_cast<int>(newPacketSize)),
                           Poco::NumberFormatter::format(static_cast<int>(newSamplingFreq)), std::string("0"),
                           Poco::NumberFormatter::format(static_cast<int>(kSamplingLen)), std::string("0")),
              7);
    LogDevice(Poco::format("  warningLowVolt = %s, powerOffLowVolt = %s, peripheralCmd = %s, numOfPeripheralCmds = "
                           "0x%s, comPortType = %s, baudRate = %s",
                           Poco::NumberFormatter::format(static_cast<int>(newWarningLowVolt)),
                           Poco::NumberFormatter::format(static_cast<int>(newPowerOffLowVolt)), peripheralText,
                           std::string("10"), std::string("255"), Poco::NumberFormatter::format(newBaudRate)),
              7);
    // Multiplier and divider are sent as 0, the same values that the log line above gives as fixed
    // texts. A change to these arguments needs the same change there.
    m_driver->ConfigureDevice(m_response, newPacketSize, newSamplingFreq, 0, kSamplingLen, 0, newWarningLowVolt,
                              newPowerOffLowVolt, peripheralCmd, newBaudRate);

    LogDevice("QueryDeviceConfigurationParsed", 7);
    // The settings are read back into the same variables, so from here on samplingFreq is what the
    // card reports and no longer what was asked.
    m_driver->QueryDeviceConfigurationParsed(packetSize, samplingFreq, samplingFreqMult, samplingLen, samplingLenDiv,
                                             warningLowVolt, powerOffLowVolt, peripheralCmd, comPortType, baudRate);
    LogDevice(Poco::format("  Sampling Freq (real) : %d %s", static_cast<int>(samplingFreq), card.GetSamplingUnits()),
              kSetUpLogPriority);
    // The card's own rate replaces the requested one set at the top.
    card.SetEffectiveSamplingValue(samplingFreq);
    // Only switches the dump on; a configuration value of 0 leaves its state as it is.
    if (DataModel()->Configuration.DumpBRX != 0)
        SetDumpEnabled(true);
}

// Motor, measurement, stop ---------------------------------------------------------------------------------

bool CBrxThread::HWStart()
{
    if (m_simulation || !m_driver)
        return true;
    // A motor that does not answer is logged and does not hold up the start: true is returned in
    // either case. OnHwStop sends the opposite command.
    try {
        m_driver->XMOT(m_response, true);
    } catch (const Poco::Exception& e) {
        LogException("BRXThread::HWStart::XMOT - error", e);
    }
    return true;
}

bool CBrxThread::OnHwStop()
{
    if (m_simulation || !m_driver)
        return true;
    // The two steps have handlers of their own, so a failed motor command does not keep the DTR
    // line from being cleared.
    try {
        m_driver->XMOT(m_response, false);
    } catch (const Poco::Exception& e) {
        LogException("BRXThread::OnHwStop::XMOT - error", e);
    }
    try {
        // On a link that is not serial the cast gives null and the step is skipped.
        if (auto* serial = dynamic_cast<Rs232::CRs232*>(m_driver->GetLink()))
            serial->SetFlags(Rs232::CRs232::CLRDTR);
    } catch (const Poco::Exception& e) {
        LogException("BRXThread::OnHwStop::SetFlags(CLRDTR) - error", e);
    }
    return true;
}

bool CBrxThread::OnMeasure()
{
    // After a pause the stream still runs: only a new measurement starts it.
    if (!IsResumingMeasurement())
        BRXStartMeasure();
    return true;
}

bool CBrxThread::BRXStartMeasure()
{
    LogToBrxLogger(HeaderLine("BRXStartMeasure"));
    // Data left from an earlier measurement is dropped before the new stream can deliver any.
    ResetBuffers();
    // Without this, ReadCardRecords would go on pausing after a replay that had reached its end
    // and would read nothing.
    m_replayFinished = false;
    if (m_simulation) {
        // The function simulation has nothing to start, since ProcessData makes its samples on
        // request.
        if (m_fileSimulation && m_driver) {
            // The replay starts again from its first record, so its counts start again as well.
            for (int i = 0; i < std::min<int>(m_ircCount, kIrcUnwrapperCount); ++i)
                m_ircUnwrappers[i].Reset();
            m_driver->StartMeasurement(m_response);
        }
        return true;
    }
    try {
        if (!m_driver)
            throw ZavRuntimeException("BRXThread::BRXStartMeasure->Invalid handler!");
        LogDevice("XSW", 7);
        m_driver->XSW(m_response);
        // The card's counters are reset before the unwrappers below, and both before the stream
        // starts. Otherwise the first new count would be judged against one from the earlier
        // measurement.
        LogDevice("ResetIRC", 7);
        m_driver->ResetIRC(m_response);
        LogDevice("ResetIRC-OK", 7);
        // The count comes from the configuration and may exceed the array of unwrappers, hence the
        // limit.
        for (int i = 0; i < std::min<int>(m_ircCount, kIrcUnwrapperCount); ++i)
            m_ircUnwrappers[i].Reset();
        // The dump is started before the stream, so that it is ready for the first record.
        DumpSaverStart();
        LogDevice("StartMeasurement", 7);
        m_driver->StartMeasurement(m_response);
        LogDevice("RestartStreamOnNextContinuously", 7);
        m_driver->ReStartStreamOnNextContinuously(m_response);
    } catch (const Poco::Exception& e) {
        // A Poco exception ends the sequence at the failed step. It is logged and not passed on,
        // and the method still returns true.
        LogException("BRXStartMeasure::Error", e);
    }
    return true;
}

bool CBrxThread::StopMeasure()
{
    // The base class stops first, for the simulations too; what follows concerns a real card only.
    CDeviceThread::StopMeasure();
    if (m_simulation)
        return true;
    DumpSaverStop();
    // Commands are sent only while the driver reports a running measurement, so a repeated stop
    // does no more than stop the dump and log.
    if (m_driver && m_driver->IsMeasuring()) {
        try {
            LogDevice("StopDataStreamContinuously", 7);
            m_driver->StopDataStreamContinuously();
            SleepMs(kAfterCommandMs);
        } catch (const Poco::Exception& e) {
            LogException("BRXThread::StopMeasure::StopDataStreamContinuously->Error", e);
        }
        // Flushes the input and waits for an answer between the two commands, so that stream data
        // still queued does not get in the way of the second. Its result is not used:
        // StopMeasurement is tried even if the card stayed silent.
        WaitForCommunication();
        try {
            LogDevice("StopMeasurement", 7);
            m_driver->StopMeasurement(m_response);
            SleepMs(kAfterCommandMs);
        } catch (const Poco::Exception& e) {
            LogException("BRXThread::StopMeasure::StopMeasurement->Error", e);
        }
    }
    LogDevice("Stopped", kSetUpLogPriority);
    return true;
}

bool CBrxThread::OnError()
{
    // The driver and its link are kept, unlike in OnErrorFatal, which gives them up.
    return StopMeasure();
}

bool CBrxThread::PauseMeasure()
{
    // The pause sends nothing to the card. OnMeasure relies on this when it does not start the
    // stream again on resuming.
    LogToBrxLogger(HeaderLine("PauseMeasure"));
    return true;
}

bool CBrxThread::ResumeMeasure()
{
    LogToBrxLogger(HeaderLine("ResumeMeasure"));
    return true;
}

bool CBrxThread::HwDispose()
{
    if (m_driver) {
        LogDevice("HwDispose - Close", 6);
        // Moved out of the member first: if CloseComm raises, m_driver is already empty and the
        // local pointer still destroys the driver. A second call then finds nothing to do.
        std::unique_ptr<BRX::BrxDevice> driver = std::move(m_driver);
        driver->CloseComm();
    }
    return true;
}

bool CBrxThread::OnErrorFatal()
{
    HwDispose();
    return true;
}

// Steady states ---------------------------------------------------------------------------------------------

bool CBrxThread::IdleProcess()
{
    LogToBrxLogger(HeaderLine("IdleProcess"));
    if (m_simulation)
        return true;
    if (!m_driver)
        throw ZavRuntimeException("BRXThread::IdleProcess->Invalid handler!");
    // The wait is given m_response for its answer, and CheckBattery then reads the status from
    // there.
    WaitForCommunication();
    CheckBattery(m_response, 0);
    return true;
}

bool CBrxThread::FlushInterfaceInQue()
{
    if (!m_driver)
        return false;
    // A failed flush is logged and reported as false, which WaitForCommunication ignores: it asks
    // the card all the same.
    try {
        LogDevice("FlushInterfaceInQue", 7);
        m_driver->FlushInterfaceInQue();
        SleepMs(kAfterCommandMs);
    } catch (const Poco::Exception& e) {
        LogException("BRXThread:FlushInterfaceInQue::Error", e);
        return false;
    }
    return true;
}

bool CBrxThread::WaitForCommunication()
{
    if (!m_driver)
        return false;
    FlushInterfaceInQue();
    try {
        LogDevice("WaitForCommunication", 7);
        // The wait is limited by kCommunicationTimeLimitMs. A Poco exception becomes false, which
        // ConnectSerial takes as the sign to reopen the link.
        m_driver->WaitForCommunication(m_response, kCommunicationTimeLimitMs);
        SleepMs(kAfterCommandMs);
    } catch (const Poco::Exception& e) {
        LogException("BRXThread:BRXWaitForComm::Error", e);
        return false;
    }
    return true;
}

void CBrxThread::CheckBattery(const BRX::BrxResponse& response, int /*unused*/)
{
    // One bit of the status decides: 0x41 contains 0x40 and means low, 0x3F does not.
    const bool low = (response.status & kBatteryLowBit) != 0;
    DataModel()->SetBatteryStatus(low ? 1 : 0, -1.0);
    // The state is published at each call, but the log line is held back until the interval, in
    // microseconds, has passed since the last one. Otherwise a low battery would add a line for
    // each record read.
    if (low && m_lastBatteryWarning.isElapsed(kBatteryWarningIntervalUs)) {
        LogDevice("Device battery low warning!", kSetUpLogPriority);
        m_lastBatteryWarning.update();
    }
}

bool CBrxThread::ProcessData()
{
    // The function simulation makes one sample per call and counts it here. The replay goes on to
    // ReadCardRecords, which does its own counting.
    if (m_simulation && !m_fileSimulation) {
        SimulateData();
        ++m_sampleCount;
        ++m_processCount;
        return true;
    }
    // The order of the handlers matters: Poco's LogicException and RuntimeException derive from
    // Poco::Exception and would be caught by its handler if that stood first.
    try {
        ReadCardRecords();
    } catch (const BRX::BRXWarning& e) {
        // A warning ends the current batch but not the measurement; the next call reads on.
        LogException("BRXThread::ProcessData - Warning", e);
    } catch (const Poco::LogicException& e) {
        // The driver is asked for its error code only when the card reported a command error; in
        // other cases 0 stays and the general message is used.
        int32_t errorCode = 0;
        if (HasNestedCommandError(e)) {
            LogDevice("ErrorCodeCmd", 7);
            errorCode = m_driver ? m_driver->TakeLastErrorCode() : 0;
        }
        if (errorCode == kErrorCodeStreamNotContinued)
            throw ZavLogicException("BRXThread::ProcessData - Logic Error (data nelze navazat) ...", e);
        throw ZavLogicException("BXRThread::ProcessData - Logic Error", e);
    } catch (const Poco::RuntimeException& e) {
        throw ZavRuntimeException("BRXThread::ProcessData - Runtime Error", e);
    } catch (const Poco::Exception& e) {
        throw ZavThreadException("BRXThread::ProcessData - Error", e);
    } catch (const std::exception& e) {
        throw ZavThreadException(Poco::format("BRXThread::ProcessData - System Error : %s", std::string(e.what())));
    } catch (...) {
        throw ZavThreadException("BRXThread::ProcessData - Fatal Error");
    }
    return true;
}

bool CBrxThread::IsEndOfReplay(const BRX::BrxResponse& response) const
{
    // The replay ends the way the card's stream ends, with an empty record; an entry cut short carries the
    // no-data mark instead and stays an error.
    return response.dataLength == 0 && response.status != BRX::BrxDevice::kNoDataStatus;
}

void CBrxThread::ReportEndOfReplay()
{
    // The flag keeps ReadCardRecords from reading further, so the log line and the notification
    // appear once per replay. BRXStartMeasure clears it.
    m_replayFinished = true;
    LogDevice("ProcessData - end of replay file, no more records", kSetUpLogPriority);
    DataModel()->AddNotification(FormatDeviceText("end of replay file"), kNotificationInfo, "", "");
}

void CBrxThread::ReadCardRecords()
{
    if (!m_driver)
        throw ZavRuntimeException("BRXThread::ProcessData->Invalid handler!");
    const double samplingValue = Card().GetSamplingValue();
    // Whole milliseconds: a rate of 250 gives 4, 400 gives 2, and 2000 gives 0. A rate of zero or
    // less also gives 0 instead of a division by zero.
    const int64_t periodMs = samplingValue > 0.0 ? static_cast<int64_t>(1000.0 / samplingValue) : 0;
    if (m_replayFinished) {
        // Nothing more to read until the next start; the pause keeps the loop from spinning.
        SleepMs(std::max<int64_t>(periodMs, 1));
        return;
    }
    // The limit hands control back to the caller after a batch, so that a steady stream cannot
    // hold the thread in this method.
    for (int pass = 1; pass <= kMaxRecordsPerCall; ++pass) {
        const Poco::Timestamp t0;
        m_driver->GetNextParsedData(m_response, -1);
        const Poco::Timestamp t1;
        // Tested before parsing, so the empty closing record is neither parsed nor counted. An
        // empty record from a real card is not taken as an end and goes on to ParseData.
        if (m_fileSimulation && IsEndOfReplay(m_response)) {
            ReportEndOfReplay();
            return;
        }
        ParseData(m_response);
        CheckBattery(m_response, 0);
        const Poco::Timestamp t2;
        // The end time is taken before the replay's pause, so the pause does not make a pass look
        // slow. Each span is cut to whole milliseconds separately: reading and parsing of 1.6 ms
        // each are logged as 1 and 1, with a total of 3.
        const int64_t totalMs = WholeMs(t0, t2);
        if (totalMs >= kSlowPassMs)
            LogDevice(Poco::format("ProcessData - %s : T:%s ms, Brx:%s ms, Data: %sms",
                                   Poco::NumberFormatter::format(m_sampleCount),
                                   Poco::NumberFormatter::format(totalMs, 2),
                                   Poco::NumberFormatter::format(WholeMs(t0, t1), 2),
                                   Poco::NumberFormatter::format(WholeMs(t1, t2), 2)),
                      kSetUpLogPriority);
        // A file delivers records without waiting, so the replay is slowed by one sampling period
        // per record, 4 ms at a rate of 250. No pause is added for a card.
        if (m_fileSimulation)
            SleepMs(periodMs);
        // Counted last, so a record whose reading or parsing raised an exception is not included.
        ++m_sampleCount;
        ++m_processCount;
    }
}

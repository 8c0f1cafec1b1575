// The device thread of the measuring card (device BRX01). It follows the system state through the handlers
// of CDeviceThread: at HwStandBy it opens the card over the configured link (serial, UDP or TCP), identifies
// it and writes its configuration; at HwStart and HWStop it switches the card's motor; at Measure it starts
// the card's stream and then takes card records from the driver into the device's ring buffers; at Stop it
// ends the stream; at Quit it closes the card. While the system is Idle it keeps the link alive and watches
// the card's low-battery flag. In place of the card it can run a simulation function (SIMULFUNC, made by
// the trolley's subclass) or replay a recorded card file (SIMULFILE).
//
// The card is reached only through the driver BRX::BrxDevice (or its replay), which the thread owns and
// uses alone. The driver's fixed waits go through the thread's clock.
#pragma once

#include "DeviceThread.h"

#include "BRX/BrxResponse.h"
#include "core/IrcUnwrapper.h"

#include <Poco/Timestamp.h>

#include <cstdint>
#include <memory>
#include <string>

namespace BRX {
class BrxDevice;
}
class CBrxDevice;

class CBrxThread : public CDeviceThread {
public:
    static constexpr int kIrcUnwrapperCount = 16;
    static constexpr int kMaxRecordsPerCall = 21;
    static constexpr uint32_t kCommunicationTimeLimitMs = 10000;
    static constexpr int64_t kBatteryWarningIntervalUs = 5000000;
    static constexpr int64_t kSlowPassMs = 200;
    static constexpr int kChannelListBytes = 255;
    // The card's error code for a stream that cannot be continued ("data nelze navazat").
    static constexpr int32_t kErrorCodeStreamNotContinued = 0x2F;

    CBrxThread();
    ~CBrxThread() override;

    using CDeviceThread::ConfigureDevice;

    bool InitDevice() override;
    bool OnHwStandBy() override;
    bool HWStart() override;
    bool OnHwStop() override;
    bool HwDispose() override;
    bool OnMeasure() override;
    bool StopMeasure() override;
    bool OnError() override;
    bool PauseMeasure() override;
    bool ResumeMeasure() override;
    bool IdleProcess() override;
    bool ProcessData() override;
    bool OnErrorFatal() override;

    // Reads the channel layout of the device and writes the card's configuration; newBaud -1 keeps the
    // card's baud rate.
    virtual bool ConfigureDevice(int32_t newBaud);
    // Cuts a card record into the device's sample records; nothing in the generic card thread.
    virtual void ParseData(BRX::BrxResponse& /*response*/) {}
    // The given driver when there is one, else a new driver on the thread's clock.
    virtual BRX::BrxDevice* CreateDevice(BRX::BrxDevice* driver);
    virtual bool BRXStartMeasure();
    // Drains the link, then pokes the card until it answers (at most 10 s); false when it did not.
    virtual bool WaitForCommunication();
    virtual bool FlushInterfaceInQue();
    // Writes one simulated record per buffer; nothing in the generic card thread.
    virtual void SimulateData() {}
    virtual void CheckBattery(const BRX::BrxResponse& response, int unused);
    virtual void PublishResamplingFreq();
    virtual bool IsSimulation() const { return m_simulation; }
    virtual bool IsFileSimulation() const { return m_fileSimulation; }
    virtual void LogToBrxLogger(const std::string& text);

    // The driver in use (null before the first set-up and after HwDispose); for the thread and for tests.
    BRX::BrxDevice* GetDriver() const { return m_driver.get(); }

protected:
    // The card device this thread serves; a device of another kind raises ZavLogicException.
    CBrxDevice& Card() const;
    static std::string HeaderLine(const std::string& operation);

    int32_t m_sampleSize = 0;
    BRX::BrxResponse m_response;
    uint8_t m_adCount = 0;
    uint8_t m_ircCount = 0;
    uint8_t m_diCount = 0;
    uint8_t m_doCount = 0;
    int32_t m_adValueSize = 0;
    int32_t m_ircValueSize = 0;
    int32_t m_diValueSize = 0;
    int32_t m_doValueSize = 0;
    CIrcUnwrapper m_ircUnwrappers[kIrcUnwrapperCount];

private:
    void SetUpDevice();
    void ConnectSerial(int32_t& newBaud);
    void ConnectNetwork();
    void IdentifyAndConfigure(int32_t newBaud);
    void SetUpFileSimulation();
    void RefuseUnusablePacketSize(const CBrxDevice& card);
    void ConfigureCard(int32_t newBaud);
    void LogChannelLayout(uint8_t* channelList);
    void ReadCardRecords();
    // The normal end of a replay file: reported once, then the thread waits for the operator's stop.
    bool IsEndOfReplay(const BRX::BrxResponse& response) const;
    void ReportEndOfReplay();

    std::unique_ptr<BRX::BrxDevice> m_driver;
    bool m_simulation = false;
    bool m_fileSimulation = false;
    bool m_replayFinished = false;
    Poco::Timestamp m_lastBatteryWarning;
};

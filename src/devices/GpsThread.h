// The device thread of the GPS receiver (device GPS01). At HwStart it opens a GPS reader over a serial port
// or UDP (or starts the reader's simulation); while the system measures it reads one fix per step and, when
// the fix holds a GPGGA sentence, writes a CGpsData record into each of the device's ring buffers and
// publishes the fix quality as the run-time variable "GPSQuality". HWStop, Quit and ErrorFatal close the
// reader. The reader's waits go through the thread's clock.
#pragma once

#include "DeviceThread.h"

#include "devices/GpsInfo.h"

#include <memory>
#include <string>

class CGpsReader;

class CGpsThread : public CDeviceThread {
public:
    CGpsThread();
    ~CGpsThread() override;

    bool InitDevice() override;
    bool HWStart() override;
    bool OnHwStop() override;
    bool HwDispose() override;
    bool ConfigureDevice() override { return true; }
    bool StartMeasure() override;
    bool StopMeasure() override;
    bool OnError() override;
    bool ProcessData() override;
    bool OnErrorFatal() override;

    // Writes the current fix into every buffer of the device and publishes its quality.
    virtual void StoreGpsSample();
    // The receiver has no logger of its own.
    virtual void LogToDeviceLogger(const std::string& /*text*/) {}

    // The reader in use (null before HwStart and after HwDispose).
    CGpsReader* GetReader() const { return m_reader.get(); }

private:
    void OpenReader();

    std::unique_ptr<CGpsReader> m_reader;
    GpsInfo m_fix{};
};

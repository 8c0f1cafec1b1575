// The replay of a recorded card file in place of the card. It takes the driver's place behind the same
// operations: the handshake and the waits succeed at once, a start of measurement rewinds the file, and
// each request for the next record returns the next record of the file shaped like a card record.
//
// File layout: entries without a file header or terminator; each entry is two header bytes (when the
// IRC header flag is set; they are not evaluated) followed by record-length bytes of record data.
#pragma once

#include "BRX/BrxDevice.h"

#include "datafiles/FileDescriptorStream.h"

#include <memory>
#include <string>

namespace BRX {

class BrxDeviceSimulation : public BrxDevice {
public:
    // The record data plus its length byte in front and one byte after must fit the record's data area.
    static constexpr int32_t kMaxRecordLength = static_cast<int32_t>(kRecordDataBytes) - 2;

    explicit BrxDeviceSimulation(CClock& clock = CClock::System());
    ~BrxDeviceSimulation() override;

    uint32_t ReadDataFromInterface(void* buffer, uint32_t n, uint32_t timeoutMs) override;
    void WriteDataToInterface(const void* bytes, uint32_t n) override;
    uint32_t ReadInQueSize() override;
    void SetTimeout(uint32_t readTimeoutMs) override;
    void GetTimeout(uint32_t& readTimeoutMs) override;
    void WaitForCommunication(BrxResponse& response, uint32_t timeLimitMs) override;
    uint32_t FlushInterfaceInQue() override;
    void StartMeasurement(BrxResponse& response) override;
    void StopMeasurement(BrxResponse& response) override;
    void ResetDeviceWaiting(BrxResponse& response, uint32_t timeLimitMs) override;
    void GetNextParsedData(BrxResponse& response, int expectedSecondByte) override;
    void Initialize(bool skipHandshake, bool reset, int interfaceNumber) override;

    // Configures the replay: record length, the file to replay and whether entries carry the two header
    // bytes. The file is read as every file of the data folder is (datafiles/DataFile.h): one that is missing,
    // cannot be opened or is no regular file is refused here (BRXLogicException), naming it and why.
    virtual void SetDataConf(int32_t recordLength, const std::string& fileName, bool ircHeader);

private:
    // Reads up to count bytes of the replay; the bytes read. A read that fails raises BRXLogicException naming
    // the file and why.
    std::streamsize ReadReplay(char* into, std::streamsize count);

    int32_t recordLength = 0;
    bool ircHeader = true;
    std::unique_ptr<CDataFileInputStream> replayFile;
    uint8_t headerBytes[2] = {};
    // Set when a read found the file at its end exactly where an entry would start: the replay is over.
    bool endOfReplay = false;
};

}  // namespace BRX

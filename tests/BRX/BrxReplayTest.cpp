// The replay of a recorded card file: records come back shaped like the card's, a start rewinds, and the
// end of the file ends the stream the way the card ends it.
#include "BRX/BrxDeviceSimulation.h"
#include "BRX/BrxExceptions.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A replay file written by the test from known entries, removed again at the end.
class CReplayFile {
public:
    explicit CReplayFile(const std::vector<Bytes>& entries)
        : m_path("/tmp/brx_replay_" + std::to_string(::getpid()) + "_" + std::to_string(s_counter++) + ".bin")
    {
        std::ofstream out(m_path, std::ios::binary);
        for (const Bytes& entry : entries)
            out.write(reinterpret_cast<const char*>(entry.data()), static_cast<std::streamsize>(entry.size()));
    }
    ~CReplayFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    static inline int s_counter = 0;
    std::string m_path;
};

Bytes Entry(uint8_t header, uint32_t recordLength, uint8_t first)
{
    Bytes entry = {header, static_cast<uint8_t>(header + 1)};
    for (uint32_t i = 0; i < recordLength; ++i)
        entry.push_back(static_cast<uint8_t>(first + i));
    return entry;
}

Bytes RecordOf(const Bytes& entry)
{
    return Bytes(entry.begin() + 2, entry.end());
}

class BrxReplayTest : public ::testing::Test {
protected:
    BrxReplayTest() : replay(new BRX::BrxDeviceSimulation(clock))
    {
        replay->SetTcpConfig("empty", 6666, false, BRX::BrxDevice::kInterfaceTcp);
    }

    Bytes NextRecord()
    {
        replay->GetNextParsedData(response, -1);
        return Bytes(response.data + 1, response.data + 1 + (response.dataLength >= 2 ? response.dataLength - 2 : 0));
    }

    CManualClock clock;
    std::unique_ptr<BRX::BrxDeviceSimulation> replay;
    BRX::BrxResponse response;
};

TEST_F(BrxReplayTest, ReplaysTheFileAndEndsCleanlyAtItsEnd)
{
    EXPECT_TRUE(replay->IsOpen());
    const std::vector<Bytes> entries = {Entry(1, 40, 10), Entry(2, 40, 60), Entry(3, 40, 110)};
    CReplayFile file(entries);
    replay->SetDataConf(40, file.Path(), true);
    replay->StartMeasurement(response);
    EXPECT_EQ(response.responseCode, 0x82);
    for (const Bytes& entry : entries) {
        EXPECT_EQ(NextRecord(), RecordOf(entry));
        EXPECT_EQ(response.dataLength, 42);
        EXPECT_EQ(response.data[0], 40);
        EXPECT_EQ(response.responseCode, 0x82);
        EXPECT_EQ(response.status, 0);
    }
    // The end of the file is the end of the stream, as the card reports it: an empty record.
    for (int call = 0; call < 2; ++call) {
        EXPECT_NO_THROW(replay->GetNextParsedData(response, -1));
        EXPECT_EQ(response.dataLength, 0);
        EXPECT_EQ(response.responseCode, 0xFFFF);
        EXPECT_EQ(response.status, 1);
    }
    replay->StopMeasurement(response);
    EXPECT_EQ(response.responseCode, 0x82);
    replay->StartMeasurement(response);
    EXPECT_EQ(NextRecord(), RecordOf(entries[0]));
}

TEST_F(BrxReplayTest, AnEntryCutShortCarriesTheNoDataMark)
{
    Bytes cut = Entry(1, 20, 0);
    CReplayFile file({Entry(1, 40, 10), cut});
    replay->SetDataConf(40, file.Path(), true);
    replay->StartMeasurement(response);
    NextRecord();
    replay->GetNextParsedData(response, -1);
    EXPECT_EQ(response.dataLength, 0);
    EXPECT_EQ(response.responseCode, 0xFFFF);
    EXPECT_EQ(response.status, 0x10);
}

TEST_F(BrxReplayTest, WithoutHeaderBytesTheRecordsFollowEachOther)
{
    CReplayFile file({RecordOf(Entry(0, 10, 1)), RecordOf(Entry(0, 10, 50))});
    replay->SetDataConf(10, file.Path(), false);
    replay->StartMeasurement(response);
    EXPECT_EQ(NextRecord(), RecordOf(Entry(0, 10, 1)));
    EXPECT_EQ(NextRecord(), RecordOf(Entry(0, 10, 50)));
    replay->GetNextParsedData(response, -1);
    EXPECT_EQ(response.dataLength, 0);
    EXPECT_EQ(response.status, 1);
}

TEST_F(BrxReplayTest, ConfiguringAgainReplacesTheFile)
{
    CReplayFile first({Entry(1, 8, 1)});
    CReplayFile second({Entry(1, 8, 100)});
    replay->SetDataConf(8, first.Path(), true);
    replay->SetDataConf(8, second.Path(), true);
    replay->StartMeasurement(response);
    EXPECT_EQ(NextRecord(), RecordOf(Entry(1, 8, 100)));
}

TEST_F(BrxReplayTest, MisconfigurationsAreRefusedWithTheirTexts)
{
    const auto message = [&](auto call) -> std::string {
        try {
            call();
        } catch (const BRX::BRXLogicException& e) {
            return e.message();
        }
        return "";
    };
    EXPECT_EQ(message([&] { replay->GetNextParsedData(response, -1); }),
              "BRXSim No Simulation File Configured, use SetDataConf. (ReadDataFromInterface)");
    EXPECT_EQ(message([&] { replay->StartMeasurement(response); }),
              "BRXSim No Simulation File Configured, use SetDataConf. (StartMeasurement)");
    EXPECT_EQ(message([&] { replay->StopMeasurement(response); }),
              "BRXSim No Simulation File Configured, call SetDataConf. (StopMeasurement)");

    CReplayFile file({Entry(1, 40, 10)});
    replay->SetDataConf(2, file.Path(), true);
    EXPECT_EQ(message([&] { replay->GetNextParsedData(response, -1); }),
              "BRXSim there is IRC header in data, but minimal reading length is to small.");
    replay->SetDataConf(259, file.Path(), true);
    EXPECT_NE(message([&] { replay->GetNextParsedData(response, -1); }), "");
    // A replay file that is not there is refused where it is configured, named, not at the first read.
    EXPECT_EQ(message([&] { replay->SetDataConf(40, "/nonexistent/replay.bin", true); }),
              "BRXSim cannot read the replay file: File not found: /nonexistent/replay.bin");
    // A read that fails is told, never taken for the end of the recording (the process's own memory, read from
    // address 0, fails as a bad sector does).
    replay->SetDataConf(40, "/proc/self/mem", true);
    EXPECT_EQ(message([&] { replay->GetNextParsedData(response, -1); }),
              "BRXSim cannot read the replay file: Cannot read file: read /proc/self/mem: Input/output error");
}

TEST_F(BrxReplayTest, WaitsAndResetAnswerAtOnce)
{
    replay->WaitForCommunication(response, 10000);
    EXPECT_EQ(response.responseCode, 0x81);
    EXPECT_EQ(clock.SleptMs(), 1000);
    replay->ResetDeviceWaiting(response, 25000);
    EXPECT_EQ(response.command, 0xFFFF);
    EXPECT_EQ(response.responseCode, 0x81);
    EXPECT_EQ(response.status, 1);
    EXPECT_EQ(replay->FlushInterfaceInQue(), 0u);
    EXPECT_EQ(replay->ReadInQueSize(), 0u);
    // Deleting through the driver's type closes the file (the sanitizer build reports a leak otherwise).
    CReplayFile file({Entry(1, 4, 1)});
    replay->SetDataConf(4, file.Path(), true);
    std::unique_ptr<BRX::BrxDevice> asDriver(replay.release());
}

}  // namespace

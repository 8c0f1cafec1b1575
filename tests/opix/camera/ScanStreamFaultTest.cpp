// The Ethernet frame grabber against the fake camera's scan stream with the faults a network brings: lost,
// repeated and reordered packets, with and without parity groups, packets outside the scan, stale packets
// from before the grab and datagrams that are no data packets. For each stream the test lists the exact scans
// handed over with their statuses: every scan id at most once, status 0 for a complete scan and the bytes
// that never came for a damaged one, whose missing bytes are cleared.
#include "FakeCamera.h"
#include "QuickPeers.h"
#include "ScanStreamPackets.h"
#include "UDPConnectionAsynch.h"

#include <opix/Component.h>
#include <opix/DataFormat.h>
#include <opix/FGEthernetParameters.h>
#include <opix/OpixBuffer.h>
#include <opix/SubComponent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using namespace opix;

namespace streamfaults {
// Bytes of the last block that belong to the scan. Its datagram still carries kBlockBytes, so its
// second half of 2000 bytes lies past the scan's end.
const unsigned kLastBlockBytes = 2000;
// Three blocks; the last one is sent at full length. Scans this large keep the ring of a 1 MB budget small.
const unsigned kBlockBytes = 4000;
// 2 * 4000 + 2000 = 10000 bytes, deliberately no multiple of the block size.
const unsigned kScanBytes = 2 * kBlockBytes + kLastBlockBytes;
// The grab loop stops at this scan id, so a fault may damage the last scan but must not lose it
// wholly. The expected lists below are written out for five scans.
const uint32_t kScans = 5;
// The longest wait for one scan, not for the whole stream.
const int kScanWaitMs = 3000;

// Whatever the name says, the format describes a scan of kScanBytes: one component of height 1
// with a single BYTE field that wide. It goes to the grabber as text.
std::string tenByteScanFormat()
{
    DataFormat format;
    auto* component = new Component(nullptr);
    component->setName("Scan");
    component->setValueType("SCAN");
    component->setHeight(1);
    auto* field = new SubComponent;
    field->setName("Data");
    field->setSize(kScanBytes);
    field->setWidth(kScanBytes);
    field->setValueType("BYTE");
    component->addSubComponent(field);
    format.addComponent(component);
    return format.toString();
}

// Gives each block of the stream a letter of its own, so misplaced bytes show up in the
// comparison: block 0 of scan 1 is 'D', block 2 of scan 5 is 'R'. No block is filled with zeros,
// the value expected for missing bytes.
char fill(uint32_t scanId, uint32_t block) { return static_cast<char>('A' + scanId * 3 + block); }

// Scans 1 to kScans of three blocks each, numbered throughout; with parity groups each scan is one group
// followed by its parity packet.
std::vector<std::string> nominalStream(bool parity)
{
    std::vector<std::string> stream;
    uint32_t number = 1;
    for (uint32_t scan = 1; scan <= kScans; ++scan) {
        std::vector<std::string> group;
        // All three blocks carry the full kBlockBytes, the last one too, so the parity packet made
        // from the group has one common length.
        for (uint32_t block = 0; block < 3; ++block)
            group.push_back(dataPacket(number++, scan, block, std::string(kBlockBytes, fill(scan, block))));
        stream.insert(stream.end(), group.begin(), group.end());
        // The parity packet takes a number as well: with parity scan 1 uses 1 to 4 and scan 2
        // starts at 5, without it scan 2 starts at 4.
        if (parity)
            stream.push_back(parityPacket(number++, group));
    }
    return stream;
}

// Declared ahead because at() uses it; the definition follows further down.
bool isDataBlock(const std::string& datagram, uint32_t scanId, uint32_t block);

// Index of the first datagram that holds the block; a repeated copy behind it is not seen. A block
// that is not there fails the test but still yields 0, so the caller then works on the first
// datagram.
size_t at(const std::vector<std::string>& stream, uint32_t scan, uint32_t block)
{
    for (size_t i = 0; i < stream.size(); ++i)
        if (isDataBlock(stream[i], scan, block))
            return i;
    ADD_FAILURE() << "no block " << block << " of scan " << scan;
    return 0;
}

// Takes the block out without renumbering the rest, so the gap in the packet numbers stays, as
// with a real loss.
void lose(std::vector<std::string>& stream, uint32_t scan, uint32_t block)
{
    stream.erase(stream.begin() + static_cast<long>(at(stream, scan, block)));
}

// Puts a copy with the same packet number directly behind the original. Inserting an element of
// the vector into itself is allowed by std::vector::insert.
void repeat(std::vector<std::string>& stream, uint32_t scan, uint32_t block)
{
    const size_t place = at(stream, scan, block);
    stream.insert(stream.begin() + static_cast<long>(place) + 1, stream[place]);
}

// Moves a block to just after another one.
void moveAfter(std::vector<std::string>& stream, uint32_t scan, uint32_t block, uint32_t afterScan,
               uint32_t afterBlock)
{
    // A copy, since the erase in lose() moves or destroys the element in the vector.
    const std::string packet = stream[at(stream, scan, block)];
    lose(stream, scan, block);
    // The target is looked up only after the removal, because the indices behind the gap have
    // shifted. Moving block 1 of scan 2 behind block 2: they stand at 4 and 5, block 2 slides to
    // 4, and the packet goes in at 5.
    stream.insert(stream.begin() + static_cast<long>(at(stream, afterScan, afterBlock)) + 1, packet);
}

// Several insertions behind the same block end up in reverse order, the last one inserted coming
// first.
void insertAfter(std::vector<std::string>& stream, uint32_t scan, uint32_t block, const std::string& datagram)
{
    stream.insert(stream.begin() + static_cast<long>(at(stream, scan, block)) + 1, datagram);
}

using HandedOver = std::vector<std::pair<uint32_t, int>>;

// One row of the test: how to spoil the nominal stream and what the grabber must then report.
struct StreamFault {
    const char* legend;
    bool parity;
    // Changes the stream in place and may fill beforeGrab, whose datagrams are sent between
    // connect() and startGrab().
    std::function<void(std::vector<std::string>& stream, std::vector<std::string>& beforeGrab)> apply;
    // Pairs of scan id and status in the order of handing over. A scan of which nothing arrived
    // has no entry.
    HandedOver expected;
    // Expected droppedPackets(): packets that arrived and were thrown away. Packets lost on the
    // way do not count, so the rows that only lose packets expect 0.
    uint32_t dropped;
};

// Status 0 for each scan id from 1 to kScans; has to grow with kScans.
HandedOver allComplete() { return {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}; }

// Reads the header as dataPacket() lays it out: the type 4 at offset 4, the scan id at 12, the
// block id at 16. The size test comes first, so it keeps substr() in range and also rules out a
// header without payload.
bool isDataBlock(const std::string& datagram, uint32_t scanId, uint32_t block)
{
    return datagram.size() > 20 && opix::stringToU32(datagram.substr(4, 4)) == 4 &&
           opix::stringToU32(datagram.substr(12, 4)) == scanId && opix::stringToU32(datagram.substr(16, 4)) == block;
}

// The bytes a scan must hold: all its own blocks when it is complete; else its blocks that came before the
// next scan began, and zeros for the others.
std::string expectedBytes(uint32_t scanId, const std::vector<std::string>& sent, bool complete)
{
    // Parity packets carry 0xFFFFFFFF in place of a scan id and so never mark the next scan. For
    // the last scan nothing is found and the whole stream is searched.
    const auto nextScanBegins = std::find_if(sent.begin(), sent.end(), [&](const std::string& datagram) {
        return datagram.size() > 20 && opix::stringToU32(datagram.substr(12, 4)) == scanId + 1;
    });
    std::string bytes;
    for (uint32_t block = 0; block < 3; ++block) {
        // A complete scan skips the search, because a block rebuilt from parity is absent from the
        // sent stream and yet must be in the buffer.
        const bool came = complete || std::any_of(sent.begin(), nextScanBegins, [&](const std::string& datagram) {
                              return isDataBlock(datagram, scanId, block);
                          });
        bytes += std::string(kBlockBytes, came ? fill(scanId, block) : '\0');
    }
    // Three full blocks make 12000 bytes; the cut to 10000 drops the part of the last block beyond
    // the scan.
    bytes.resize(kScanBytes);
    return bytes;
}
} // namespace streamfaults

using namespace streamfaults;

// Each row runs a full cycle of connect, grab and stop with a new grabber. ASSERT failures end the
// whole test, EXPECT failures let the remaining rows run.
TEST(ScanStreamFaults, HandOverEveryScanAtMostOnceWithItsTrueStatus)
{
    // Five bytes, less than the 20-byte header.
    const std::string shortDatagram = "short";
    // Long enough for a header, but its type 5 is neither the 4 of data nor the 8 of parity
    // packets.
    const std::string foreignDatagram = opix::u32ToString(3) + opix::u32ToString(5) + std::string(20, 'f');
    // A proper data header for block 1 of scan 3 with nothing behind it, 20 bytes in all.
    const std::string emptyPacket = dataPacket(0, 3, 1, "");
    // Example of a row: block 2 of scan 2 arrives behind block 0 of scan 3. Scan 2 is closed by
    // then, so its status is the 2000 used bytes of that block, and the late packet is the one
    // drop.
    StreamFault cases[] = {
        {"nothing lost", false, [](auto&, auto&) {}, allComplete(), 0},
        {"one lost packet without parity", false, [](auto& s, auto&) { lose(s, 2, 1); },
         {{1, 0}, {2, kBlockBytes}, {3, 0}, {4, 0}, {5, 0}}, 0},
        {"lost last packet without parity", false, [](auto& s, auto&) { lose(s, 3, 2); },
         {{1, 0}, {2, 0}, {3, kLastBlockBytes}, {4, 0}, {5, 0}}, 0},
        {"a wholly lost scan", false,
         [](auto& s, auto&) {
             for (uint32_t block = 0; block < 3; ++block)
                 lose(s, 3, block);
         },
         {{1, 0}, {2, 0}, {4, 0}, {5, 0}}, 0},
        {"a lost packet per parity group", true,
         [](auto& s, auto&) {
             // One loss in each of three groups: the exclusive or of the parity packet with the
             // two blocks that came gives back the third.
             lose(s, 2, 0);
             lose(s, 3, 2);
             lose(s, 4, 1);
         },
         allComplete(), 0},
        {"two lost in one parity group", true,
         [](auto& s, auto&) {
             // With two blocks gone the parity packet holds only their mixture, so neither can be
             // rebuilt. The status is 4000 + 2000, since the last block counts with its used
             // bytes.
             lose(s, 3, 0);
             lose(s, 3, 2);
         },
         {{1, 0}, {2, 0}, {3, kBlockBytes + kLastBlockBytes}, {4, 0}, {5, 0}}, 0},
        {"a repeated middle block", false, [](auto& s, auto&) { repeat(s, 2, 1); }, allComplete(), 1},
        {"a repeated last block", false, [](auto& s, auto&) { repeat(s, 2, 2); }, allComplete(), 1},
        {"a repeated last block with parity", true, [](auto& s, auto&) { repeat(s, 2, 2); }, allComplete(), 1},
        {"a reordered last block within its scan", false, [](auto& s, auto&) { moveAfter(s, 2, 1, 2, 2); },
         allComplete(), 0},
        {"a last block that comes after the next scan began", false,
         [](auto& s, auto&) { moveAfter(s, 2, 2, 3, 0); }, {{1, 0}, {2, kLastBlockBytes}, {3, 0}, {4, 0}, {5, 0}}, 1},
        {"a reordered block with parity", true, [](auto& s, auto&) { moveAfter(s, 3, 0, 3, 1); }, allComplete(),
         1},
        {"a packet beyond the buffer", false,
         [](auto& s, auto&) { insertAfter(s, 2, 0, dataPacket(0, 2, 9, std::string(kBlockBytes, 'x'))); },
         allComplete(), 1},
        {"stale packets before the grab", false,
         [](auto&, auto& before) {
             // The stale packets bear scan id 4, which the stream uses too, so a grabber that kept
             // them would show 'z' in scan 4 or a wrong status.
             for (uint32_t block = 0; block < 3; ++block)
                 before.push_back(dataPacket(90 + block, 4, block, std::string(kBlockBytes, 'z')));
         },
         allComplete(), 3},
        {"a short and a foreign datagram and an empty packet", false,
         [&](auto& s, auto&) {
             // Sent in the order empty, foreign, short, all between blocks 0 and 1 of scan 3; that
             // scan must still become complete.
             insertAfter(s, 3, 0, shortDatagram);
             insertAfter(s, 3, 0, foreignDatagram);
             insertAfter(s, 3, 0, emptyPacket);
         },
         allComplete(), 3},
    };

    FakeCamera camera;
    for (const StreamFault& row : cases) {
        QuickFGEthernet grabber("grab", new UDPConnectionAsynch());
        auto* parameters = dynamic_cast<FGEthernetParameters*>(grabber.getParameters());
        parameters->setCameraIP("127.0.0.1");
        parameters->setCameraPort(camera.streamPort());
        parameters->setDataFormat(tenByteScanFormat());
        parameters->setBufferSize(1);
        // Data packets per parity packet: 3 matches the one group per scan of nominalStream(), 0
        // stands for a stream without parity.
        parameters->setRecoveryInterval(row.parity ? 3 : 0);
        ASSERT_EQ(0, grabber.connect()) << row.legend;
        const uint16_t port = static_cast<uint16_t>(parameters->getFrameGrabberPort());
        std::vector<std::string> stream = nominalStream(row.parity), beforeGrab;
        row.apply(stream, beforeGrab);
        // Must stay between connect(), after which the port is known, and startGrab(), or the
        // packets would not be stale.
        for (const std::string& datagram : beforeGrab)
            camera.sendStream(port, datagram);
        ASSERT_EQ(0, grabber.startGrab()) << row.legend;
        // The whole stream goes out before the first scan is fetched, so the grabber has to store
        // scans while nobody takes them.
        for (const std::string& datagram : stream)
            camera.sendStream(port, datagram);

        HandedOver handedOver;
        // Ends with the last scan id, which each row delivers. A scan that fails to come ends the
        // test through the ASSERT on the status instead of looping on.
        while (handedOver.empty() || handedOver.back().first != kScans) {
            OpixBuffer* buffer = nullptr;
            const int status = grabber.getNextOpixBuffer(&buffer, kScanWaitMs);
            ASSERT_EQ(0, status) << row.legend << " after " << handedOver.size() << " scans";
            handedOver.emplace_back(buffer->getScanID(0), buffer->getScanStatus(0));
            const std::string bytes(reinterpret_cast<const char*>(buffer->getReadPointer(0)), kScanBytes);
            // The wanted bytes follow the status the grabber reported; whether that status is
            // right is decided by the comparison with row.expected after the loop.
            EXPECT_EQ(expectedBytes(handedOver.back().first, stream, handedOver.back().second == 0), bytes)
                << row.legend << ", scan " << handedOver.back().first;
        }
        EXPECT_EQ(row.expected, handedOver) << row.legend;
        EXPECT_EQ(row.dropped, grabber.droppedPackets()) << row.legend;
        // Asked before stopGrab(): none of the faults may end the reception.
        EXPECT_TRUE(grabber.isGrabbing()) << row.legend << ": reception goes on";
        EXPECT_EQ(0, grabber.stopGrab()) << row.legend;
    }
}

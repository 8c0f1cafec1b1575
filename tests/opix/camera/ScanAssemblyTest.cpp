// Scan stream reception without a network: packet numbering and parity recovery (ReceiveUDP) and the
// assembly of blocks into scans (ReceiveScan), fed with datagrams built in the test.
#include "LogCapture.h"
#include "PacketRecord.h"
#include "ReceiveScan.h"
#include "ReceiveUDP.h"
#include "ScanStreamPackets.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace opix;

namespace {
// Wraps a datagram the way the receiver would hold it. The datagram must fit into the record's
// data buffer, as the copy takes its full size.
PacketRecord record(const std::string& datagram)
{
    PacketRecord result;
    std::memcpy(result.data.data(), datagram.data(), datagram.size());
    result.length = static_cast<int32_t>(datagram.size());
    return result;
}

// Four bytes per block, so block n belongs at offset 4 * n and a 12-byte scan needs blocks 0 to 2.
std::string block(char fill) { return std::string(4, fill); }

// Drains everything the receiver delivers for the queued datagrams: the block ids in delivery order.
std::vector<std::string> deliveredPayloads(ReceiveUDP& udp, QueuedDatagrams& socket)
{
    // What is collected is each packet's payload text, which the tests choose so that it
    // identifies the packet.
    std::vector<std::string> payloads;
    // A null packet does not end this loop, because a datagram can be consumed without one being
    // delivered, such as a parity packet. At least three calls are made even for an empty queue,
    // and the limit of 100 keeps a receiver that stops reading from hanging the test.
    for (int calls = 0; calls < 100 && (!socket.datagrams.empty() || calls < 3); ++calls) {
        PacketRecord* packet = udp.nextPacket();
        // The payload starts behind a header of 20 bytes, five 32-bit values.
        if (packet != nullptr)
            payloads.emplace_back(packet->data.data() + 20, static_cast<size_t>(packet->length - 20));
    }
    // With the queue empty, the receiver may still hold packets of a group; here the first null
    // does mean the end.
    for (PacketRecord* packet = udp.nextPacket(); packet != nullptr; packet = udp.nextPacket())
        payloads.emplace_back(packet->data.data() + 20, static_cast<size_t>(packet->length - 20));
    return payloads;
}
} // namespace

TEST(ReceiveScan, EndsAnIncompleteScanWithItsMissingBytesClearedWhenTheNextOneBegins)
{
    // The 0xEE filling makes any byte that is neither received nor cleared visible in the
    // comparison below.
    std::vector<uint8_t> scan(12, 0xEE);
    ReceiveScan assembler("grab", 1);
    assembler.setScan(scan.data(), 12);
    PacketRecord first = record(dataPacket(1, 1000, 0, block('a')));
    EXPECT_EQ(ReceiveScan::BLOCK_STORED, assembler.receiveDataPacket(first));
    EXPECT_EQ(1000u, assembler.scanId()) << "the first packet's scan id is adopted";
    PacketRecord third = record(dataPacket(3, 1000, 2, block('c')));
    EXPECT_EQ(ReceiveScan::BLOCK_STORED, assembler.receiveDataPacket(third)) << "block 1 may still come";
    PacketRecord next = record(dataPacket(4, 1001, 0, block('d')));
    // The packet of scan 1001 only ends scan 1000 here and is not stored. The caller has to take
    // the finished scan, call setScan and offer the same packet again, or its block is lost.
    EXPECT_EQ(ReceiveScan::NEW_SCAN_RETRY, assembler.receiveDataPacket(next));
    EXPECT_EQ(1000u, assembler.scanId());
    // Blocks 0 and 2 brought 8 of the 12 bytes, which leaves 4.
    EXPECT_EQ(4u, assembler.bytesLost()) << "block 1 was lost";
    // The length 12 is given because the string would otherwise end at the first zero byte.
    EXPECT_EQ(std::string("aaaa\0\0\0\0cccc", 12), std::string(scan.begin(), scan.end()))
        << "nothing of what the memory held before shows through";

    assembler.setScan(scan.data(), 12);
    EXPECT_EQ(1001u, assembler.scanId()) << "the next scan is expected with the following id";
    EXPECT_EQ(ReceiveScan::BLOCK_STORED, assembler.receiveDataPacket(next));
    // Only 4 of 12 bytes have come, yet nothing counts as lost while the scan is still open.
    EXPECT_EQ(0u, assembler.bytesLost());
    PacketRecord late = record(dataPacket(2, 1000, 1, block('b')));
    EXPECT_EQ(ReceiveScan::PACKET_DROPPED, assembler.receiveDataPacket(late)) << "scan 1000 was handed over";
    EXPECT_EQ(1u, assembler.droppedPackets());
}

TEST(ReceiveScan, CompletesAScanWhoseBlocksCameInAnyOrderAndDropsRepeats)
{
    std::vector<uint8_t> scan(12, 0);
    ReceiveScan assembler("grab", 2);
    assembler.setScan(scan.data(), 12);
    // The highest block is delivered first, so the scan id 7 has to be adopted from a block other
    // than 0.
    PacketRecord last = record(dataPacket(3, 7, 2, block('c')));
    PacketRecord middle = record(dataPacket(2, 7, 1, block('b')));
    PacketRecord first = record(dataPacket(1, 7, 0, block('a')));
    EXPECT_EQ(ReceiveScan::BLOCK_STORED, assembler.receiveDataPacket(last));
    EXPECT_EQ(ReceiveScan::BLOCK_STORED, assembler.receiveDataPacket(first));
    // The repeat must not count towards completion: three times 4 bytes would otherwise make up 12
    // with block 1 still missing.
    EXPECT_EQ(ReceiveScan::PACKET_DROPPED, assembler.receiveDataPacket(first));
    EXPECT_EQ(ReceiveScan::SCAN_COMPLETE, assembler.receiveDataPacket(middle));
    EXPECT_EQ(0u, assembler.bytesLost());
    EXPECT_EQ("aaaabbbbcccc", std::string(scan.begin(), scan.end()));
    assembler.setScan(scan.data(), 12);
    EXPECT_EQ(ReceiveScan::PACKET_DROPPED, assembler.receiveDataPacket(last)) << "a repeat of a scan handed over";
    EXPECT_EQ(2u, assembler.droppedPackets());
}

TEST(ReceiveScan, AWhollyLostScanIsCountedNotHandedOver)
{
    LogCapture log;
    std::vector<uint8_t> scan(8, 0);
    ReceiveScan assembler("grab", 2);
    assembler.setScan(scan.data(), 8);
    PacketRecord whole = record(dataPacket(1, 7, 0, std::string(8, 'a')));
    EXPECT_EQ(ReceiveScan::SCAN_COMPLETE, assembler.receiveDataPacket(whole));
    assembler.setScan(scan.data(), 8);
    // Scan 8 is expected and none of it is stored, so there is nothing to hand over: the assembler
    // moves on to 10 and stores the block in the same call, without NEW_SCAN_RETRY. The count of
    // lost scans is 10 - 8 = 2.
    PacketRecord afterGap = record(dataPacket(4, 10, 0, std::string(8, 'b')));
    EXPECT_EQ(ReceiveScan::SCAN_COMPLETE, assembler.receiveDataPacket(afterGap)) << "scans 8 and 9 never came";
    EXPECT_EQ(10u, assembler.scanId());
    EXPECT_EQ(2u, assembler.lostScans());
    // The ids are logged in hexadecimal, so scan 10 appears as a.
    EXPECT_TRUE(log.contains("SID change: 8:0 - a:0", 1));
    assembler.setScan(scan.data(), 8);
    PacketRecord restart = record(dataPacket(5, 0, 0, std::string(8, 'c')));
    EXPECT_EQ(ReceiveScan::PACKET_DROPPED, assembler.receiveDataPacket(restart))
        << "an id just behind the last scan is a late packet";
    // Without this call id 0 is taken for an old scan, as 11 is expected next. Afterwards the next
    // packet's id is adopted, and the buffer set above is still in use.
    assembler.setResynchronise();
    EXPECT_EQ(ReceiveScan::SCAN_COMPLETE, assembler.receiveDataPacket(restart)) << "after a stop ids start anew";
    EXPECT_EQ(0u, assembler.scanId());
}

TEST(ReceiveScan, PlacesRebuiltPacketsAndRefusesBlocksBeyondTheScan)
{
    std::vector<uint8_t> scan(8, 0);
    ReceiveScan assembler("grab", 1);
    assembler.setScan(scan.data(), 8);
    PacketRecord first = record(dataPacket(1, 5, 0, block('a')));
    assembler.receiveDataPacket(first);
    // A rebuilt packet carries the scan id 0xFFFFFFFF, and its block field of 0 is not its place:
    // following packet 1, which held block 0, it lands at offset 4.
    PacketRecord rebuilt = record(dataPacket(2, 0xFFFFFFFF, 0, block('r')));
    EXPECT_EQ(ReceiveScan::SCAN_COMPLETE, assembler.receiveDataPacket(rebuilt));
    EXPECT_EQ("aaaarrrr", std::string(scan.begin(), scan.end()));

    assembler.setScan(scan.data(), 8);
    // Blocks 0 and 1 fill the 8 bytes; block 2 would start at byte 8, just past the end.
    PacketRecord beyond = record(dataPacket(3, 6, 2, block('x')));
    EXPECT_EQ(ReceiveScan::PACKET_DROPPED, assembler.receiveDataPacket(beyond));
    // 0x40000001 * 4 is 0x100000004, which cut to 32 bits is 4 and would overwrite the second
    // block.
    PacketRecord huge = record(dataPacket(4, 6, 0x40000001, block('x')));
    EXPECT_EQ(ReceiveScan::PACKET_DROPPED, assembler.receiveDataPacket(huge)) << "no 32-bit wrap into the scan";
    EXPECT_EQ("aaaarrrr", std::string(scan.begin(), scan.end()));
    EXPECT_EQ(2u, assembler.droppedPackets());
}

TEST(ReceiveUDP, WithoutParityPassesDataPacketsOnly)
{
    QueuedDatagrams socket;
    ReceiveUDP udp("grab", &socket, "127.0.0.1", 9, 1, 0);
    // Only the two data packets come through: the parity packet is of no use with interval 0, and
    // "short" is smaller than a header. The jump in numbers from 2 to 9 is not counted as loss.
    socket.datagrams = {dataPacket(1, 1, 0, "aa"), parityPacket(2, {dataPacket(1, 1, 0, "aa")}),
                        std::string("short"), dataPacket(9, 1, 1, "bb")};
    std::vector<std::string> payloads = deliveredPayloads(udp, socket);
    EXPECT_EQ((std::vector<std::string>{"aa", "bb"}), payloads);
    EXPECT_EQ(0u, udp.totalLost()) << "packet numbers are not tracked without parity";
}

TEST(ReceiveUDP, RebuildsOneLostPacketOfAGroupInItsPlace)
{
    QueuedDatagrams socket;
    ReceiveUDP udp("grab", &socket, "127.0.0.1", 9, 1, 4);
    std::vector<std::string> group = {dataPacket(10, 1, 0, "p0p0"), dataPacket(11, 1, 1, "p1p1"),
                                      dataPacket(12, 1, 2, "p2p2"), dataPacket(13, 1, 3, "p3p3")};
    // Packet 11 is left out, while the parity in packet 14 was formed over all four and so can
    // restore it. Packet 15 opens the next group and is delivered although that group never
    // completes.
    socket.datagrams = {group[0], group[2], group[3], parityPacket(14, group), dataPacket(15, 2, 0, "next")};
    std::vector<std::string> payloads = deliveredPayloads(udp, socket);
    EXPECT_EQ((std::vector<std::string>{"p0p0", "p1p1", "p2p2", "p3p3", "next"}), payloads);
    // A rebuilt packet still counts as lost, so the two counters have to be read together.
    EXPECT_EQ(1u, udp.lost());
    EXPECT_EQ(1u, udp.rebuilt());
    EXPECT_EQ(1u, udp.totalRebuilt());
}

TEST(ReceiveUDP, TwoLostPacketsPassTheRestUnrepaired)
{
    LogCapture log;
    QueuedDatagrams socket;
    ReceiveUDP udp("grab", &socket, "127.0.0.1", 9, 2, 4);
    std::vector<std::string> group = {dataPacket(10, 1, 0, "p0p0"), dataPacket(11, 1, 1, "p1p1"),
                                      dataPacket(12, 1, 2, "p2p2"), dataPacket(13, 1, 3, "p3p3")};
    // Packets 11 and 12 are missing, and one parity packet can restore only one. The other two are
    // still delivered, in order.
    socket.datagrams = {group[0], group[3], parityPacket(14, group)};
    EXPECT_EQ((std::vector<std::string>{"p0p0", "p3p3"}), deliveredPayloads(udp, socket));
    EXPECT_TRUE(log.contains("Can not recover packet. lost=2"));
    EXPECT_EQ(2u, udp.totalLost());
    EXPECT_EQ(0u, udp.totalRebuilt());
}

TEST(ReceiveUDP, LostParityHoldsTheNextGroupUntilComplete)
{
    QueuedDatagrams socket;
    ReceiveUDP udp("grab", &socket, "127.0.0.1", 9, 1, 2);
    std::vector<std::string> first = {dataPacket(1, 1, 0, "a"), dataPacket(2, 1, 1, "b")};
    std::vector<std::string> second = {dataPacket(4, 2, 0, "c"), dataPacket(5, 2, 1, "d")};
    // Number 3, the first group's parity, never arrives. Both data packets of that group did, so
    // nothing needs repair, and the one loss counted is the parity packet itself.
    socket.datagrams = {first[0], first[1], second[0], second[1], parityPacket(6, second)};
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), deliveredPayloads(udp, socket));
    EXPECT_EQ(1u, udp.totalLost());
}

TEST(ReceiveUDP, SendsTheTwentyHeartbeatBytesAndReportsAFailedConnect)
{
    QueuedDatagrams socket;
    ReceiveUDP udp("grab", &socket, "127.0.0.1", 9, 1, 0);
    udp.sendHeartbeat();
    ASSERT_EQ(1u, socket.sent.size());
    EXPECT_EQ("QTR HEARTBEAT 123456", socket.sent[0]);

    // The capture has to exist before the receiver below, whose constructor already connects and
    // logs the failure.
    LogCapture log;
    QueuedDatagrams refusing;
    refusing.failConnect = true;
    ReceiveUDP failed("grab", &refusing, "127.0.0.1", 9, 1, 4);
    EXPECT_TRUE(failed.socketFailed());
    EXPECT_TRUE(log.contains("Connect failed (Winsock error code= 111)", 2));
    EXPECT_EQ(nullptr, failed.nextPacket());
}

TEST(ScanReception, GarbledStreamsStayWithinTheirRecordsAndScan)
{
    // The fixed seed gives the same datagrams on each run, so a failure can be repeated.
    uint32_t seed = 777;
    auto next = [&seed] {
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // discarded.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int interval : {0, 1, 3}) {
        QueuedDatagrams socket;
        for (int i = 0; i < 600; ++i) {
            const uint32_t type = next() % 3 == 0 ? 8 : 4;
            // Numbers below 40 over 600 datagrams force repeats and jumps backwards, and about a
            // quarter carry the scan id of a rebuilt packet.
            std::string datagram = opix::u32ToString(next() % 40) + opix::u32ToString(type) + opix::u32ToString(0) +
                                   opix::u32ToString(next() % 4 == 0 ? 0xFFFFFFFF : next() % 3) +
                                   opix::u32ToString(next() % 6) + std::string(next() % 40, 'x');
            // The final size of 0 to 69 ignores what was built: it may cut into the 20-byte header
            // or pad the payload with zero bytes.
            datagram.resize(next() % 70);
            socket.datagrams.push_back(datagram);
        }
        ReceiveUDP udp("grab", &socket, "127.0.0.1", 9, 2, interval);
        ReceiveScan assembler("grab", 2);
        std::vector<uint8_t> scan(64, 0);
        assembler.setScan(scan.data(), 64);
        // The limit turns a receiver that no longer reads into a failed expectation instead of an
        // endless loop.
        for (int calls = 0; calls < 5000 && !socket.datagrams.empty(); ++calls) {
            PacketRecord* packet = udp.nextPacket();
            if (packet == nullptr)
                continue;
            int result = assembler.receiveDataPacket(*packet);
            // The buffer is set again before the retry below, since a packet answered with
            // NEW_SCAN_RETRY can only be stored in the scan that setScan begins.
            if (result != ReceiveScan::BLOCK_STORED)
                assembler.setScan(scan.data(), 64);
            if (result == ReceiveScan::NEW_SCAN_RETRY)
                assembler.receiveDataPacket(*packet);
        }
        EXPECT_TRUE(socket.datagrams.empty()) << "interval " << interval;
    }
}

// The numbers of the card's protocol: command codes, response codes and the card's buffer sizes.
#pragma once

#include <cstdint>

namespace BRX {

// Command codes of the request frames.
enum BrxCommand : int32_t {
    kCmdIdent = 0,
    kCmdBlockRead = 3,
    kCmdGetStatus = 5,
    kCmdStartMeasurement = 6,
    kCmdStopMeasurement = 7,
    kCmdGetConfiguration = 9,
    kCmdGetSeek = 11,
    kCmdClearBuffer = 12,
    kCmdReset = 13,
    kCmdPeriphery = 14,
    kCmdSetConfiguration = 15,
    kCmdControlSwitch = 18,
    kCmdStreamFrom = 19,
    kCmdStreamNext = 20,
    kCmdGetBufferParameters = 22,
    kCmdGetIdentification = 23,
    kCmdGetErrorCode = 29,
    kCmdGetVar = 125,
};

// Response codes of the response frames.
enum BrxResponseCode : int32_t {
    kRespReady = 0x81,
    kRespDone = 0x82,
    kRespError = 0x83,
    kRespNotEnoughData = 0x84,
    kRespPeripheriesError = 0x87,
    kRespData = 0x88,
};

// The byte that pokes the card: it wakes it, and stops a stream.
constexpr uint8_t kPokeByte = 0x00;

// Frame sizes: the length byte counts the whole frame.
constexpr uint32_t kRequestOverheadBytes = 3;   // length, command, checksum
constexpr uint32_t kResponseOverheadBytes = 5;  // length, command, response code, status, checksum
constexpr uint32_t kMaxFrameBytes = 255;        // what the one-byte length field can carry
constexpr uint32_t kRecordDataBytes = 260;      // data area of a response record and the request buffer
constexpr uint32_t kConfigurationBytes = 25;

}  // namespace BRX

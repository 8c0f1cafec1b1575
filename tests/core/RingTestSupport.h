// Records and data handlers for the ring-buffer tests.
#pragma once

#include "core/DataHandler.h"
#include "core/DataVector.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

// A record whose payload lies inside the object, as every sample record's does.
template <int kPayloadBytes>
class CPayloadRecord : public CDataVector {
public:
    CPayloadRecord()
    {
        std::memset(m_payload, 0, sizeof m_payload);
        SetPayload(m_payload, kPayloadBytes);
    }

    void Reset() override
    {
        CDataVector::Reset();
        std::memset(m_payload, 0, sizeof m_payload);
    }

private:
    uint8_t m_payload[kPayloadBytes];
};

using CTestRecord = CPayloadRecord<16>;

// A record that counts the records of its class made and destroyed.
class CCountedRecord : public CPayloadRecord<256> {
public:
    static constexpr int kBytes = 256;
    static inline std::atomic<int> made{0};
    static inline std::atomic<int> destroyed{0};

    static void Clear()
    {
        made = 0;
        destroyed = 0;
    }

    CCountedRecord() { ++made; }
    ~CCountedRecord() override { ++destroyed; }
};

// A handler known by its symbol and channel name only.
class CNamedHandler : public CDataHandler {
public:
    CNamedHandler(std::string symbol, std::string channel) : m_symbol(std::move(symbol)), m_channel(std::move(channel))
    {
    }

    int32_t GetRawType() const override { return 0; }
    int32_t GetValueType() const override { return 2; }
    std::string GetSymbol() const override { return m_symbol; }
    std::string GetChannelName() const override { return m_channel; }
    std::string GetThirdName() const override { return std::string(); }

private:
    std::string m_symbol;
    std::string m_channel;
};

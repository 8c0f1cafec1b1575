// One signal that a GUI connection has bound: where its records live (a domain's data-vector buffer, an
// event buffer, or the model's live distance values), how to encode them, and the cursor that remembers
// the last record sent. A connection keeps two tables of them, each rebuilt whole by the request that
// fills it; the records point into buffers and layouts that the data model owns.
#pragma once

#include "messages/MeasurementApp.pb.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDataHandler;
class CDataVectorBuffer;
class CDataVectorBufferState;

struct S_SignalRecord {
    // The registration as received; only in the requested-signal table.
    std::unique_ptr<zav::protobuf::SignalSpec> signalSpec;
    CDataVectorBuffer* buffer = nullptr;
    CDataVectorBufferState* state = nullptr;
    CDataHandler* handler = nullptr;
    bool raw = false;
    std::string domain;
    std::string signal;
    int32_t type = 0;
    // One value per request from the model's current distance position ("km", "ln").
    bool custom = false;
    int32_t handlerIndex = -1;
    // Absolute index of the last record sent; -1 after binding.
    int32_t cursor = -1;
    // 0 or less: no limit.
    int32_t maximum = 0;
    // While a range of its records is encoded: whether the buffer state limits which records hold values of
    // the signal, and the range of absolute indices that do. A record outside it is sent as no value (NaN):
    // its slot holds whatever it held before (nothing stored, an older step), never a measured value.
    bool limitedToHeld = false;
    int32_t heldFrom = -1;
    int32_t heldTo = -1;
};

// The records of one table; count of them are bound, from index 0.
struct S_SignalTable {
    std::vector<S_SignalRecord> records;
    int count = 0;
};

// The trolley's card thread, the one the core creates for the device BRX01: the generic card thread plus
// the trolley's sample record (CTVKBrxData). ParseData cuts each card record into the record's channels
// through the device's data layout, unwrapping the 16-bit encoder counters to 64-bit counts, and writes the
// raw dump in the shape the card replay reads back; SimulateData invents records for SIMULFUNC. Both hand
// the first encoder count to the data model, where the camera threads read it.
#pragma once

#include "BrxThread.h"

#include <cstdint>

class CDataHandler;
class CDataVector;

class CTVKBrxThread : public CBrxThread {
public:
    // The card channel that feeds each analogue slot of the record, in offset order.
    static const uint8_t kAnalogueChannelOfSlot[16];

    void ParseData(BRX::BrxResponse& response) override;
    void SimulateData() override;

private:
    // Handler k of the layout and where it puts its value in the record; both raise when the layout has no
    // such handler or its place does not fit the record.
    const CDataHandler& Handler(const CDataVector& record, int handlerIndex, uint32_t bytes) const;
    uint8_t* ValueSlot(CDataVector& record, int handlerIndex, uint32_t bytes) const;
    void FillRecord(CDataVector& record, const uint8_t* sample);
    void SaveDump(const uint8_t* sample);
    // The simulation function: the integer its text begins with, 1 when there is none.
    int SimulationFunction() const;
};

// Where one raw value of a device record sits (the card's 57-byte record, a GPS record, a camera record) and
// of what types its raw and calculated values are. The trolley names each raw value by the symbol of the
// signal it feeds; the card device counts and lists its channels through that name.
#pragma once

#include "core/DataHandler.h"

#include <cstdint>
#include <string>

// One entry of a device layout, as the layout tables give it.
struct RawDataLayoutItem {
    int32_t rawOffset = 0;
    uint32_t rawSize = 0;
    int32_t rawDataType = 0;
    std::string secondName;
    int32_t valueOffset = 0;
    uint32_t valueSize = 0;
    int32_t valueDataType = 0;
    std::string thirdName;
    std::string symbol;
};

class CRawDataHandler : public CDataHandler {
public:
    void Reset() override;

    int32_t GetRawType() const override { return m_rawDataType; }
    int32_t GetValueType() const override { return m_valueDataType; }
    std::string GetSymbol() const override { return m_symbol; }
    std::string GetChannelName() const override { return m_secondName; }
    std::string GetThirdName() const override { return m_thirdName; }

    // Stores every field and derives the element counts from the types, as Init does.
    virtual void InitLayout(RawDataLayoutItem item);

private:
    std::string m_symbol;
    int32_t m_rawDataType = 0;
    std::string m_secondName;
    int32_t m_valueDataType = 0;
    std::string m_thirdName;
};

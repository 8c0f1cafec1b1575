// A GUI connection reads one signal's values of a ring's record by copying them out while it holds the
// record: the copy carries the values and the record's index, and a record the ring no longer holds (or one
// whose signal lies outside it) yields none. The hold lasts only the copy: a writer that gives the slot to a new
// index right after it does not wait.
#include "threads/HeldValueCopy.h"

#include "core/DataHandler.h"
#include "core/DataVectorBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int kPayloadBytes = 32;
constexpr int kSlots = 4;

class CValueRecord : public CDataVector {
public:
    CValueRecord()
    {
        std::memset(m_payload, 0, sizeof m_payload);
        SetPayload(m_payload, kPayloadBytes);
    }

private:
    uint8_t m_payload[kPayloadBytes];
};

class CValueHandler : public CDataHandler {
public:
    CValueHandler(int32_t offset, uint32_t bytes) { Init(0, 0, offset, bytes); }
    int32_t GetRawType() const override { return 0; }
    int32_t GetValueType() const override { return 0; }
    std::string GetSymbol() const override { return "values"; }
    std::string GetChannelName() const override { return "values"; }
    std::string GetThirdName() const override { return std::string(); }
};

}  // namespace

TEST(HeldValueCopyTest, CopiesTheSignalsValuesOfAHeldRecordAndNothingOfOneNotHeld)
{
    CDataVectorBuffer ring;
    ASSERT_TRUE(ring.Init(CRecordArray::Adopt(new CValueRecord[kSlots], kSlots), true, nullptr));
    for (int index = 0; index < kSlots + 1; ++index) {
        ASSERT_EQ(ring.Reserve(), index);
        std::memset(ring.Get(index)->GetData(), 'a' + index, kPayloadBytes);
        ASSERT_EQ(ring.Commit(index), index);
    }
    CHeldValueCopy copy;
    const CValueHandler values(8, 16);
    const CDataVector* record = copy.Take(ring, 3, values);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(3, record->GetAbsIndex());
    EXPECT_EQ(std::string(16, 'd'), std::string(reinterpret_cast<const char*>(record->GetDataAt(8)), 16));

    EXPECT_EQ(nullptr, copy.Take(ring, 0, values)) << "the ring gave index 0 up to index 4";
    EXPECT_EQ(nullptr, copy.Take(ring, 5, values)) << "not yet committed";
    EXPECT_EQ(nullptr, copy.Take(ring, 4, CValueHandler(24, 16))) << "the values lie past the record's end";

    ASSERT_NE(copy.Take(ring, 1, values), nullptr);
    EXPECT_EQ(ring.Reserve(), 5) << "the slot of index 1, read a moment ago, is given to index 5 at once";
    EXPECT_EQ(0, ring.GetWriterWaitedUs() / 1000) << "the writer waited for no reader";
}

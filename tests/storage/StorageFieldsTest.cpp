// The stored element types, the data-file heads and the records of signal, channel and text files.
#include "StoreFixture.h"

#include "storage/Saver.h"
#include "storage/fields/SaverSignalText.h"
#include "storage/fields/StoredType.h"

#include "core/ZavException.h"
#include "model/MeasHWBoard.h"
#include "model/SWVersion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace storetest;

namespace {

// The bytes are listed as int because a value such as 0xFE doesn't fit a signed char and would be
// refused as a narrowing conversion inside braces. Appending char by char keeps zero bytes, which
// building the string from a C string would cut off.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

// Converts one value and returns just the bytes that its stored type takes up. T is deduced from
// the argument, so the type of the literal picks the source type under test: 0.1 goes in as a
// double, int64_t{-1} as a signed 64-bit integer.
template <typename T>
std::string Stored(int32_t code, StoredCodeSet set, T value, bool* wrote = nullptr)
{
    // Zeroed, so that a conversion that writes nothing gives defined bytes. Eight bytes hold the
    // widest types used here, FLOAT64 and the 64-bit integers.
    uint8_t buffer[8] = {};
    const bool result = StoredType::StoreConverted(buffer, code, set, 0, value);
    if (wrote != nullptr)
        *wrote = result;
    return std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(StoredType::Size(set, code)));
}

}  // namespace

// The expected bytes are in little-endian order, lowest byte first, and are compared raw because
// the bytes are what ends up in the file.
TEST(StoredType, ConvertsIntoTheStoredTypeOfTheCode)
{
    // The expectation comes from the float literal and not from 0.1 as a double, since the two
    // differ beyond float precision; narrowing the double must give exactly this float.
    const float tenth = 0.1f;
    std::string tenthBytes(reinterpret_cast<const char*>(&tenth), 4);
    EXPECT_EQ(tenthBytes, Stored(VALUE_FLOAT32, StoredCodeSet::ValueTypes, 0.1)) << "double stored as FLOAT32";
    // The fraction is cut towards zero and not rounded: -2.7 becomes -2, which is 0xFFFFFFFE.
    EXPECT_EQ(Bytes({0xFE, 0xFF, 0xFF, 0xFF}), Stored(VALUE_INT32, StoredCodeSet::ValueTypes, -2.7)) << "-2.7 as INT32";
    // The fraction goes first, then the high bits: 300.9 becomes 300 = 0x12C, whose low byte 0x2C
    // is 44. The value isn't clamped to 127.
    EXPECT_EQ(Bytes({44}), Stored(VALUE_INT8, StoredCodeSet::ValueTypes, 300.9)) << "300 cut to 8 bits";
    // The 16 bits are kept as they are, so 65535 reads back as -1.
    EXPECT_EQ(Bytes({0xFF, 0xFF}), Stored(RAW_INT16, StoredCodeSet::RawTypes, uint64_t{65535})) << "UINT16 as INT16";
    // C++ leaves a cast of NaN to an integer undefined; the stored result is pinned here to
    // 0x80000000, the lowest INT32.
    EXPECT_EQ(Bytes({0x00, 0x00, 0x00, 0x80}), Stored(VALUE_INT32, StoredCodeSet::ValueTypes,
                                                       std::numeric_limits<double>::quiet_NaN()))
        << "NaN gives the lowest value, as x86 does";
    // A direct cast of a negative double to an unsigned type is undefined in C++. Going through a
    // signed 64-bit integer gives -1, whose low 32 bits are all ones.
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF}), Stored(RAW_UINT32, StoredCodeSet::RawTypes, -1.0))
        << "UINT32 truncates through 64 bits";
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
              Stored(VALUE_INT64, StoredCodeSet::ValueTypes, int64_t{-1}))
        << "signed sources are sign-extended";
    // A double has 53 bits of mantissa, so this literal rounds to 2^64, and so does the largest
    // uint64_t when it is converted. Taken as signed, the same source bits would give -1.0.
    const double big = 18446744073709551615.0;
    const double stored = [&] {
        const std::string bytes = Stored(VALUE_FLOAT64, StoredCodeSet::ValueTypes, uint64_t{0xFFFFFFFFFFFFFFFF});
        double value;
        std::memcpy(&value, bytes.data(), 8);
        return value;
    }();
    EXPECT_EQ(big, stored) << "an unsigned 64-bit source converts as unsigned";

    // Starts as true so that the first check can't pass on its initial value. Stored overwrites it
    // on every call that passes it, so each check below sees the result of its own call.
    bool wrote = true;
    Stored(VALUE_BLOCK, StoredCodeSet::ValueTypes, 1.0, &wrote);
    EXPECT_FALSE(wrote) << "BLOCK stores nothing in a signal file";
    Stored(RAW_BLOCK, StoredCodeSet::RawTypes, int64_t{1}, &wrote);
    EXPECT_FALSE(wrote);
    Stored(12, StoredCodeSet::RawTypes, int64_t{1}, &wrote);
    EXPECT_FALSE(wrote);
}

// A code means nothing without its set: 9 has neither name nor size among the value types, yet
// takes one byte among the raw types. Unknown codes answer with an empty name and size 0 instead
// of failing.
TEST(StoredType, NamesAndSizesOfBothCodeSets)
{
    EXPECT_EQ("FLOAT64", StoredType::Name(StoredCodeSet::ValueTypes, 2));
    EXPECT_EQ(1, StoredType::Size(StoredCodeSet::ValueTypes, 8));
    EXPECT_EQ("", StoredType::Name(StoredCodeSet::ValueTypes, 9));
    EXPECT_EQ(0, StoredType::Size(StoredCodeSet::ValueTypes, 9));
    EXPECT_EQ("UINT64", StoredType::Name(StoredCodeSet::RawTypes, 4));
    EXPECT_EQ(1, StoredType::Size(StoredCodeSet::RawTypes, 9));
}

TEST(SignalTextFormat, NumbersInTheirFields)
{
    struct Row {
        const char* legend;
        int32_t code;
        double value;
        std::string text;
    };
    // The exponent has three digits, where printf would give two for these values. Code 2 fills 15
    // characters: the first place holds the minus sign or a space, so columns stay aligned. The
    // last row gets 255.0 ready made, because FormatNumber takes a double; that an INT8 is read as
    // unsigned is shown by the Flag signal in the text file test below.
    const Row rows[] = {
        {"code 1, 10 characters", 1, 123.456, "1.235E+002"},
        {"code 2 pads a positive number", 2, 1.0, " 1.0000000E+000"},
        {"code 2 negative", 2, -0.5, "-5.0000000E-001"},
        {"code 2 zero", 2, 0.0, " 0.0000000E+000"},
        {"code 3, 25 characters", 3, 1.5, "   1.500000000000000E+000"},
        {"code 4 writes no number", 4, 1.0, ""},
        {"an INT8 -1 read as unsigned", 1, 255.0, "2.550E+002"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.text, CSaverSignalText::FormatNumber(row.code, row.value)) << row.legend;
}

// Runs a whole measurement into a temporary folder, so that the tests can compare the finished
// files byte by byte.
class DataFileTest : public ::testing::Test {
protected:
    DataFileTest() : model(folder.Root(), "M1")
    {
        // These four texts come back in the MeasSW element of the heads, where the date stands
        // before the revision.
        model.Configuration.MeasSW.Set("TVK-Core", "1.2", "r77", "2026-01-02");
    }

    // Starts a saver over the ring, stores the records, stops.
    void Run(StepRing& ring, int records, const std::function<void(StepRecord&, int)>& fill)
    {
        // The saver needs its model and ring before Start, and the main domain must be there by
        // then too: a channel gets its segment from it, and Start fails for a channel without one.
        saver.Init(&model, &ring.buffer);
        AddMainDomain(model, ring.buffer, &saver, nullptr);
        saver.Start();
        for (int i = 0; i < records; ++i) {
            ring.Produce(fill);
            saver.Process();
        }
        // The tests store fewer records than the ring holds, so the records reach the files in
        // Stop and the files are read after it.
        saver.Stop();
    }
    std::string File(const std::string& name) { return storagetest::ReadFile(model.GetMeasurementPath() + name); }

    // The order of these members matters: the model is built from the folder's path, and
    // destruction runs backwards, so the saver goes before the model and the model before the
    // folder.
    chaintest::TempDataFolder folder;
    StoreModel model;
    CSaver saver;
};

TEST_F(DataFileTest, SignalFileIsItsHeadFilledToTheFullBlockThenTheRecords)
{
    // FLOAT64 values stored as FLOAT32 (byte 1 = 1), two values per record.
    CSignal* gauge = model.AddStored("Gauge", VALUE_FLOAT64, 0, 2, 0x0100);
    StepRing ring(4, {gauge});
    // The offsets 0 and 8 are those of the FLOAT64 values in the ring. The values are exact in
    // binary, so storing them as FLOAT32 loses nothing and the bytes can be compared.
    Run(ring, 2, [](StepRecord& record, int index) {
        record.Put<double>(0, index + 0.5);
        record.Put<double>(8, -index - 0.25);
    });

    const std::string file = File("Signal_Gauge.dat");
    // Bytes is the stored size of a record, 2 values of 4 bytes = 8, and not the 16 bytes it takes
    // in the ring. With no boards, MeasHW is still written, but empty; the unset processing and
    // evaluation software have no element at all.
    const std::string expectedHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                     "<Signal version=\"1.0\">\r\n"
                                     "     <Description>\r\n"
                                     "        <Identification>M1</Identification>\r\n"
                                     "        <DeviceSN></DeviceSN>\r\n"
                                     "        <MeasSW version=\"1.2\" date=\"2026-01-02\" ScmVersion=\"r77\">TVK-Core</MeasSW>\r\n"
                                     "        <MeasHW>\r\n"
                                     "        </MeasHW>\r\n"
                                     "    </Description>\r\n"
                                     "    <Format>\r\n"
                                     "        <Bytes>8</Bytes>\r\n"
                                     "        <Type>FLOAT32</Type>\r\n"
                                     "        <Length>2</Length>\r\n"
                                     "        <Group>TVK</Group>\r\n"
                                     "        <Name>Gauge name</Name>\r\n"
                                     "    </Format>\r\n"
                                     "</Signal>\r\n";
    std::string expectedRecords;
    for (float value : {0.5f, -0.25f, 1.5f, -1.25f})
        expectedRecords.append(reinterpret_cast<const char*>(&value), 4);
    // The head block of 8192 bytes is followed by 2 records of 8 bytes. The size is asserted
    // first, so a wrong length stops the test before the long text comparison.
    ASSERT_EQ(8192u + 16u, file.size());
    EXPECT_EQ(expectedHead + std::string(8192 - expectedHead.size(), ' ') + expectedRecords, file);
}

TEST_F(DataFileTest, ChannelFileNamesTheSegmentAndConvertsTheRawValues)
{
    // A UINT16 channel stored as INT16 (byte 0 = 6); the signal file is off.
    model.AddRaw(3, RAW_UINT16);
    CSignal* side = model.AddOnChannel("Side", 3, RAW_UINT16, 0, 1, VALUE_FLOAT64, 8, 1, 0x06);
    StepRing ring(4, {side});
    // 65535 is stored as FF FF, which the INT16 type named in the head reads as -1; 7 is stored as
    // 07 00.
    Run(ring, 2, [](StepRecord& record, int index) { record.Put<uint16_t>(0, index == 0 ? 65535 : 7); });

    const std::string file = File("Channel_SEG1_BRX01_ad_003.dat");
    EXPECT_NE(std::string::npos, HeadText(file).find("<Channel version=\"1.0\">\r\n"));
    EXPECT_NE(std::string::npos, HeadText(file).find("        <Bytes>2</Bytes>\r\n        <Type>INT16</Type>\r\n"
                                                     "        <Length>1</Length>\r\n"));
    // The closing tag and its line end are 12 characters: 10 for the tag and 2 for CR LF.
    EXPECT_EQ("</Channel>\r\n", HeadText(file).substr(HeadText(file).size() - 12));
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0x07, 0x00}), file.substr(8192));
    EXPECT_FALSE(Poco::File(model.GetMeasurementPath() + "Signal_Side.dat").exists()) << "archive code 0 writes nothing";
}

TEST_F(DataFileTest, TextFileLinesEndWithATabBeforeCrLf)
{
    // Byte 2 of the mask picks the text format: 2 gives Vals the 15-character numbers, 1 gives
    // Flag the 10-character ones.
    CSignal* values = model.AddStored("Vals", VALUE_FLOAT64, 0, 3, 0x020000);
    CSignal* flags = model.AddStored("Flag", VALUE_INT8, 24, 1, 0x010000);
    StepRing ring(4, {values, flags});
    Run(ring, 1, [](StepRecord& record, int) {
        record.Put<double>(0, 1.0);
        record.Put<double>(8, -0.5);
        record.Put<double>(16, 0.0);
        // The byte 0xFF is read as unsigned, so the text shows 255 and not -1.
        record.Put<int8_t>(24, -1);
    });

    const std::string text = File("Signal_Vals.txt");
    // Bytes describes the binary values, 3 of 8 bytes each, and not the length of a text line.
    EXPECT_NE(std::string::npos, HeadText(text).find("<Bytes>24</Bytes>\r\n        <Type>FLOAT64</Type>"));
    EXPECT_EQ(" 1.0000000E+000\t-5.0000000E-001\t 0.0000000E+000\t\r\n", text.substr(8192));
    EXPECT_EQ("2.550E+002\t\r\n", File("Signal_Flag.txt").substr(8192));
}

TEST_F(DataFileTest, DescriptionListsProcessingSoftwareBoardsAndEvaluationSoftware)
{
    model.Configuration.ProcSW.Set("Proc", "2.0", "s1", "2026-02-03");
    auto* board = new CMeasHWBoard;
    // The third and fourth texts are joined in the version attribute as "3 (fw 9)". The second
    // board has an empty fourth text, so its version is written without brackets.
    board->Set("BRX", "SN1", "3", "fw 9");
    model.Configuration.Boards.Add(board);
    auto* plain = new CMeasHWBoard;
    plain->Set("GPS", "SN<2>", "1", "");
    model.Configuration.Boards.Add(plain);
    auto* eval = new CSWVersion;
    eval->Set("Eval", "5", "e5", "2026-03-04");
    model.Configuration.EvalSW.Add(eval);
    CSignal* gauge = model.AddStored("Gauge", VALUE_FLOAT64, 0, 1, 0);
    StepRing ring(2, {gauge});
    // The description is built from the model on call, so Init is enough and the saver isn't
    // started.
    saver.Init(&model, &ring.buffer);

    EXPECT_EQ("     <Description>\r\n"
              "        <Identification>M1</Identification>\r\n"
              "        <DeviceSN>D-7</DeviceSN>\r\n"
              "        <MeasSW version=\"1.2\" date=\"2026-01-02\" ScmVersion=\"r77\">TVK-Core</MeasSW>\r\n"
              "        <ProcSW version=\"2.0\" date=\"2026-02-03\" ScmVersion=\"s1\">Proc</ProcSW>\r\n"
              "        <MeasHW>\r\n"
              "            <BoardSN Name=\"BRX\" version=\"3 (fw 9)\">SN1</BoardSN>\r\n"
              "            <BoardSN Name=\"GPS\" version=\"1\">SN&lt;2&gt;</BoardSN>\r\n"
              "        </MeasHW>\r\n"
              "        <EvalSW version=\"5\" date=\"2026-03-04\" ScmVersion=\"e5\">Eval</EvalSW>\r\n"
              "    </Description>\r\n",
              saver.WriteDescription("D-7"));
}

TEST_F(DataFileTest, SignalWithoutStoredTypeNameGetsAnEmptyTypeAndNoBytes)
{
    // Byte 1 of the mask is 9, a code with no name and size 0 among the value types. The head's
    // Bytes is therefore 0 times 1, while Length keeps the number of values.
    CSignal* odd = model.AddStored("Odd", VALUE_FLOAT64, 0, 1, 0x0900);
    StepRing ring(2, {odd});
    // Even without a record the file exists with its head, because Start writes it.
    Run(ring, 0, [](StepRecord&, int) {});
    const std::string head = HeadText(File("Signal_Odd.dat"));
    EXPECT_NE(std::string::npos, head.find("<Bytes>0</Bytes>\r\n        <Type></Type>\r\n        <Length>1</Length>"));
}

TEST_F(DataFileTest, ChannelWithoutSegmentIsRefused)
{
    model.AddRaw(4, RAW_UINT16);
    CSignal* side = model.AddOnChannel("Side", 4, RAW_UINT16, 0, 1, VALUE_FLOAT64, 8, 1, 0x02);
    StepRing ring(2, {side});
    saver.Init(&model, &ring.buffer);  // no domain lists the signal, so it has no segment
    // The cause is nested: Start wraps the failure in its own exception, so the outer message says
    // where it failed and the nested one why.
    auto error = chaintest::ExceptionOf([&] { saver.Start(); });
    ASSERT_TRUE(error);
    EXPECT_EQ("CSaver::Start", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("Error: cannot find Segment for Channel (Side->BRX01_ad_004)!", error->nested()->message());
}

TEST_F(DataFileTest, FileNameThatLeavesTheDataDirectoryIsRefused)
{
    // The mask 0x0200 switches the signal file on, so Start has a file to create under this name.
    CSignal* evil = model.AddStored("../../escape", VALUE_FLOAT64, 0, 1, 0x0200);
    StepRing ring(2, {evil});
    saver.Init(&model, &ring.buffer);
    AddMainDomain(model, ring.buffer, &saver, nullptr);
    auto error = chaintest::ExceptionOf([&] { saver.Start(); });
    ASSERT_TRUE(error);
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("SaverSignal - CreateFile", error->nested()->message());
    EXPECT_FALSE(Poco::File(folder.Root() + "escape.dat").exists());
}

namespace {

// A field that only records that it was finished, and fails its Finish when told to (a full disk).
class FinishRecordingField : public CSaverField {
public:
    explicit FinishRecordingField(bool fails) : m_fails(fails) {}
    void Save(CDataVector*, CDataVectorInfo*) override {}
    void CreateFile() override {}
    void SetSaveMask(int32_t) override {}
    std::string GetTypeName() const override { return ""; }
    int32_t GetTypeSize() const override { return 0; }
    void MakeFileName() override {}
    // The flag is set before the throw, so a field that fails still shows that its turn came. The
    // message holds the object's address, which makes the failures of two fields distinguishable.
    void Finish() override
    {
        finished = true;
        if (m_fails)
            throw ZavSaverException("cannot write " + std::to_string(reinterpret_cast<uintptr_t>(this)));
    }
    bool finished = false;

private:
    bool m_fails;
};

}  // namespace

TEST(SaverFieldFinish, EveryFieldIsFinishedAndEveryFailureIsNamed)
{
    // Rebuilds the text a given field throws, from the same address.
    const auto named = [](const FinishRecordingField& field) {
        return "cannot write " + std::to_string(reinterpret_cast<uintptr_t>(&field));
    };
    {
        SCOPED_TRACE("two fields fail");
        FinishRecordingField first(false), failing(true), alsoFailing(true), last(false);
        try {
            // The null entry stands between two failing fields: it must be skipped, and a failure
            // before it must not keep the later fields from being finished.
            CSaverField::FinishEach({&first, &failing, nullptr, &alsoFailing, &last});
            // Reached when nothing was thrown. ADD_FAILURE doesn't leave the test, so the flags
            // below are still checked.
            ADD_FAILURE() << "a failed Finish must be raised";
        } catch (const ZavSaverException& e) {
            // The failures are joined by "; " in the order of the list.
            EXPECT_EQ(named(failing) + "; " + named(alsoFailing), e.message());
        }
        for (const FinishRecordingField* field : {&first, &failing, &alsoFailing, &last})
            EXPECT_TRUE(field->finished);
    }
    {
        SCOPED_TRACE("one field fails: its own failure is raised");
        FinishRecordingField first(false), failing(true);
        try {
            CSaverField::FinishEach({&first, &failing});
            ADD_FAILURE() << "a failed Finish must be raised";
        } catch (const ZavSaverException& e) {
            // A single failure comes through with its text unchanged, without a separator or
            // prefix.
            EXPECT_EQ(named(failing), e.message());
        }
    }
}

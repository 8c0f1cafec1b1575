// The common shape of a processing module, shown by a small module that doubles its input: slots bound at
// start, the record walk with the missing-data check, outputs marked written, the dump file of each record
// and the wrapping of errors in the module's own name.
#include "ChainFixture.h"

#include "processing/DataModule.h"
#include "processing/ModuleDump.h"
#include "processing/ModuleSignalSlot.h"

#include "core/DataVectorBufferState.h"

#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

using chaintest::ChainModel;
using chaintest::ExceptionOf;
using chaintest::MessageOf;
using chaintest::RecordRing;
using chaintest::TempDataFolder;

namespace {

// Start binds the slots and reads the dump switch, and Process and Stop walk the pending records,
// with ProcessData doing the work for one record. Each step runs inside RunWrapped, so a failure
// arrives with the step's name outside and the cause nested.
class DoublingModule : public CDataModule {
public:
    void SetSignals(const std::string& input, const std::string& output)
    {
        m_input.SetSymbol(input);
        m_output.SetSymbol(output);
    }
    void Start() override
    {
        RunWrapped("DoublingModule::Start", [this] {
            CDataModule::Start();
            // A dump switch is one of the values read as numbers: the module stands in for the calculator.
            m_dump = ReadDumpSwitch(NumericValue::DumpTVKCalculatorModule);
            // Raise makes a missing input fail with its own name in the text. The output is bound
            // without it, so a missing one is reported by the accessor, which knows it only as
            // 'unknown'.
            m_input.Bind(*m_dataModel, m_buffer, CModuleSignalSlot<double>::MissingSignal::Raise);
            m_output.Bind(*m_dataModel, m_buffer);
        });
    }
    void Process() override
    {
        RunWrapped("DoublingModule::Process", [this] {
            // Must come before the walk: once the ring has overwritten unprocessed records, the
            // caller gets a clear missing-data message instead of a failed read.
            CheckNoRecordDropped();
            ProcessPendingRecords();
        });
    }
    // Handles records that arrived after the last Process, without the check for dropped ones.
    void Stop() override
    {
        RunWrapped("DoublingModule::Stop", [this] { ProcessPendingRecords(); });
    }

protected:
    bool ProcessData(int recordIndex) override
    {
        return RunWrapped("DoublingModule::ProcessData", [&] {
            double value = std::numeric_limits<double>::quiet_NaN();
            // The value is used only after a successful read; a failed one ends the walk with an
            // exception and writes nothing for this record.
            if (!m_input.Accessor().Read(recordIndex, value))
                throw Poco::RuntimeException("Invalid data handler!");
            m_output.Accessor().Write(recordIndex, 2.0 * value);
            // Marked after the write, so the written range never covers a record whose value is
            // not there yet.
            m_output.Accessor().MarkWritten(recordIndex);
            if (m_dump) {
                // The record index is part of the file name, so each record gets a file of its
                // own.
                CModuleDump dump(GetDumpFolder(), CModuleDump::FileName("DoublingModule", recordIndex));
                dump.Section("Input");
                dump.Line(m_input.GetSymbol(), value);
                dump.Section("Output");
                dump.Line(m_output.GetSymbol(), 2.0 * value);
                dump.Close();
            }
            return true;
        });
    }

private:
    CModuleSignalSlot<double> m_input;
    CModuleSignalSlot<double> m_output;
    bool m_dump = false;
};

// Returns the whole file unchanged, with binary mode keeping the line ends. A file that cannot be
// opened gives an empty string, so a missing dump shows up as a failed comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ModuleShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module.SetSignals("ln", "twice");
        module.Init(&model, &ring.buffer);
    }
    // Creates the records up to the index and then overwrites the double at offset 0, which is the
    // ln signal.
    void Put(int index, double value)
    {
        ring.FillUpTo(index);
        std::memcpy(ring.buffer.Get(index)->GetDataAt(0), &value, sizeof(value));
    }

    // The declaration order matters: the model needs the folder's path, the signals need the
    // model, and the ring needs the signals. Moving a member up would use one that is not
    // constructed yet.
    TempDataFolder folder;
    ChainModel model{folder.Root()};
    CSignal* ln = model.AddSignal("ln", VALUE_FLOAT64, 0);
    CSignal* twice = model.AddSignal("twice", VALUE_FLOAT64, 8, 1);
    CSignal* flag = model.AddSignal("flag", VALUE_INT16, 16);
    RecordRing ring{4, {ln, twice, flag}};
    DoublingModule module;
};

}  // namespace

TEST_F(ModuleShapeTest, WalksTheNewRecordsAndMarksItsOutputWritten)
{
    module.Start();
    Put(0, 1.5);
    Put(1, -2.0);
    module.Process();
    // The cursor is the next record to process, so it stands at 2 after records 0 and 1.
    EXPECT_EQ(2, module.GetCursor());
    CModuleSignalSlot<double> reader;
    reader.SetSymbol("twice");
    reader.Bind(model, &ring.buffer);
    EXPECT_EQ(3.0, reader.Accessor().Get(0, 0.0));
    EXPECT_EQ(-4.0, reader.Accessor().Get(1, 0.0));
    EXPECT_EQ(8, reader.GetValueSize());
    EXPECT_EQ(1, reader.GetValueCount());
    // Looks the output up by symbol, so the check does not depend on its place in the layout. The
    // range 0 to 1 covers both records.
    const int state = ring.buffer.GetState()->IndexOf("twice");
    EXPECT_EQ(0, ring.buffer.GetState()->GetFrom(state));
    EXPECT_EQ(1, ring.buffer.GetState()->GetTo(state));
}

TEST_F(ModuleShapeTest, StartErrorsArriveNestedInTheModulesOwnName)
{
    const struct {
        const char* legend;
        const char* input;
        const char* output;
        const char* cause;
    } rows[] = {
        {"checked input missing", "nothing", "twice", "Invalid Signal='nothing'"},
        {"unchecked output missing", "ln", "nothing", "SignalDataAccessor::Init - invalid signal 'unknown' handler!"},
        {"wrong value type", "ln", "flag", "SignalDataAccessor::Init - invalid signal 'flag' data type!"},
    };
    // The same module is started again for each row, so a failed Start must not prevent new names
    // from being set and tried. In the last row the flag signal is INT16 while the slot expects a
    // double.
    for (const auto& row : rows) {
        module.SetSignals(row.input, row.output);
        auto failure = ExceptionOf([&] { module.Start(); });
        ASSERT_NE(nullptr, failure) << row.legend;
        EXPECT_EQ("DoublingModule::Start", failure->message()) << row.legend;
        ASSERT_NE(nullptr, failure->nested()) << row.legend;
        EXPECT_EQ(row.cause, failure->nested()->message()) << row.legend;
    }
}

TEST_F(ModuleShapeTest, RecordsDroppedBeforeProcessingAreReported)
{
    module.Start();
    Put(5, 1.0);  // the ring of 4 holds 2 .. 5
    auto failure = ExceptionOf([&] { module.Process(); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("DoublingModule::Process", failure->message());
    EXPECT_EQ("Missing data processed = 0, first = 2", failure->nested()->message());
    EXPECT_EQ("DoublingModule::Stop", MessageOf([&] { module.Stop(); }))
        << "without the check, Stop meets the dropped record itself";
}

TEST_F(ModuleShapeTest, DumpSwitchWritesOneFilePerRecordInTheTempFolder)
{
    // Set before Start, because the switch is read once there and kept for the run.
    model.SetVariable("DumpTVKCalculatorModule", 1.0, "", 0);
    module.Start();
    Put(0, 0.1);
    // Not a number is a valid input here: doubling keeps it, and the dump must show it as nan
    // instead of failing.
    Put(1, std::numeric_limits<double>::quiet_NaN());
    module.Process();
    EXPECT_EQ("\n\n====================================\n== Input\n====================================\nln:0.1\n"
              "\n\n====================================\n== Output\n====================================\n"
              "twice:0.2\n",
              ReadFile(model.GetTempDir() + "/DoublingModule_0000.dump"));
    EXPECT_NE(std::string::npos, ReadFile(model.GetTempDir() + "/DoublingModule_0001.dump").find("twice:nan\n"));
}

// Four digits are a minimum width, so 7 becomes 0007 while 12345 is not cut. Given a profile name,
// the file name also carries L or R for the side, which keeps the two sides of one record apart.
TEST(ModuleDumpTest, FileNamesPadTheRecordToFourDigits)
{
    EXPECT_EQ("TVKCalculatorModule_0007.dump", CModuleDump::FileName("TVKCalculatorModule", 7));
    EXPECT_EQ("TVKCalculatorModule_12345.dump", CModuleDump::FileName("TVKCalculatorModule", 12345));
    EXPECT_EQ("TVKResamplingModule_L_0003.dump",
              CModuleDump::FileName("TVKResamplingModule", "PowerProfileLeftLowResolution", 3));
    EXPECT_EQ("TVKResamplingModule_R_0003.dump",
              CModuleDump::FileName("TVKResamplingModule", "PowerProfileRight", 3));
    // The file is opened in the constructor, so an unusable folder fails before a line is written.
    auto failure = ExceptionOf([] { CModuleDump dump("/nonexistent-folder-of-the-test", "x.dump"); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("Cannot save into file '/nonexistent-folder-of-the-test/x.dump'!", failure->message());
    EXPECT_EQ(1, failure->code());
}

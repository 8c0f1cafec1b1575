// Every reader of a stored measurement loads its header.xml first: the summary program, the batch processor
// (/proc) and the evaluation core's open. A header.xml that cannot be loaded (a directory or a FIFO under its name,
// a file that is no XML, an open that fails, ENOENT after a look found it included) ends each of them naming the
// file and what is wrong with it: the loader's words for a file it cannot open name cfg_zav.xml whatever the file,
// and the line after them names header.xml, never a file the operator would look for in cfg_zav.xml. A header.xml
// that is there is never told as missing, and none of them waits on a FIFO.
#include "support/BatchRun.h"
#include "support/GuiRequests.h"
#include "support/PreloadedCore.h"
#include "support/RealCore.h"
#include "support/SummaryRun.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace realcore;

namespace {

const int kDataErrorExit = 65;

// What a reader said of the measurement, and whether it refused it as it should.
struct Said {
    bool refused;
    std::string text;
};

Said Summary(const CoreDataFolder& folder, const std::string& measurement,
             const std::map<std::string, std::string>& environment)
{
    const CommandOutput run = RunSummary(folder, measurement, environment);
    return {run.exitCode == 1, run.text};
}

Said Batch(const CoreDataFolder& folder, const std::string& measurement,
           const std::map<std::string, std::string>& environment)
{
    const BatchRun run = RunBatch(folder, {"/input:" + measurement}, environment);
    return {run.exitCode == kDataErrorExit, run.errors};
}

Said EvaluationOpen(const CoreDataFolder& folder, const std::string& measurement,
                    const std::map<std::string, std::string>& environment)
{
    CoreProcess core(folder, "/eval", environment);
    GuiOperator gui(core);
    if (!gui.IsConnected() || !gui.WaitForState("HWStandby"))
        return {false, "the evaluation core did not come up:\n" + core.Output()};
    const pb::SuccessResponse opened = Open(gui, measurement);
    gui.Status();
    const Said said{!opened.wasactionsuccessful(), Reason(opened) + "\n" + gui.NotificationText()};
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    return said;
}

Said MeasurementOpen(const CoreDataFolder& folder, const std::string& measurement,
                     const std::map<std::string, std::string>& environment)
{
    CoreProcess core(folder, "/meas", environment);
    GuiOperator gui(core);
    if (!gui.IsConnected() || !gui.WaitForState("HWStandby"))
        return {false, "the measurement core did not come up:\n" + core.Output()};
    const pb::SuccessResponse opened = Open(gui, measurement);
    gui.Status();
    const Said said{!opened.wasactionsuccessful(), Reason(opened) + "\n" + gui.NotificationText()};
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    return said;
}

// The lines of the text.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The text names the header and what is wrong with it, and wherever it gives the loader's words for a file it
// cannot open, the next line names the header.
void ExpectHeaderNamed(const Said& said, const std::string& header, const std::string& told)
{
    EXPECT_TRUE(said.refused) << said.text;
    EXPECT_NE(std::string::npos, said.text.find(told)) << said.text;
    EXPECT_EQ(std::string::npos, said.text.find("there is no " + header)) << "a header that is there told as missing:\n"
                                                                          << said.text;
    const std::vector<std::string> lines = LinesOf(said.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("Cannot open file cfg_zav.xml") == std::string::npos)
            continue;
        ASSERT_LT(i + 1, lines.size()) << said.text;
        EXPECT_EQ("\t" + told, lines[i + 1].substr(0, told.size() + 1)) << said.text;
    }
}

}  // namespace

TEST(StoredHeaderReadFailureTest, AHeaderThatCannotBeLoadedIsNamedWithWhatIsWrongByEveryReader)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const std::string original = CoreDataFolder::ReadText(folder.Path("data/" + measurement + "/header.xml"));
    using Reader = std::function<Said(const CoreDataFolder&, const std::string&, const std::map<std::string, std::string>&)>;
    const struct {
        const char* legend;
        Reader read;
    } readers[] = {{"the summary", Summary}, {"the batch processor", Batch}, {"the evaluation core's open", EvaluationOpen}};
    // Each case puts its header in place and gives the preload's settings; told is what is said after the path,
    // or the whole words where the path stands inside them.
    const struct {
        const char* legend;
        std::function<std::map<std::string, std::string>(const std::string& header)> make;
        std::function<std::string(const std::string& header)> told;
    } cases[] = {
        {"a directory",
         [](const std::string& header) {
             Poco::File(header).remove();
             Poco::File(header).createDirectories();
             return std::map<std::string, std::string>();
         },
         [](const std::string& header) { return header + " is a directory, not a regular file"; }},
        {"a FIFO",
         [](const std::string& header) {
             Poco::File(header).remove();
             EXPECT_EQ(0, ::mkfifo(header.c_str(), 0600));
             return std::map<std::string, std::string>();
         },
         [](const std::string& header) { return header + " is a FIFO, not a regular file"; }},
        {"no XML",
         [&original](const std::string& header) {
             CoreDataFolder::WriteText(header, original.substr(0, original.size() / 2));
             return std::map<std::string, std::string>();
         },
         [](const std::string& header) { return header + " is not XML: "; }},
        {"an open that fails with EACCES",
         [](const std::string& header) {
             return PreloadedInto(TVK_FAILING_READ, FailingOpenOf("header.xml", header, "1", "EACCES"));
         },
         [](const std::string& header) { return "open " + header + ": Permission denied"; }},
        {"an open that fails with ENOENT after its stat",
         [](const std::string& header) {
             return PreloadedInto(TVK_FAILING_READ, FailingOpenOf("header.xml", header, "1", "ENOENT"));
         },
         [](const std::string& header) { return "open " + header + ": No such file or directory"; }},
    };
    int number = 0;
    for (const auto& reader : readers)
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(reader.legend) + ", header.xml " + test.legend);
            const std::string copy = CopyOf(folder, measurement, "_" + std::to_string(++number));
            const std::string header = folder.Path("data/" + copy + "/header.xml");
            const std::map<std::string, std::string> environment = test.make(header);
            ExpectHeaderNamed(reader.read(folder, copy, environment), header, test.told(header));
        }
}

// A header.xml whose signal settings cannot be read whole (here lnr's SaveMask "0xZZ") is refused by every reader in
// the same words, naming the file, the element and the text: the evaluation, which applies a header's settings, as
// the measurement core's open and the batch processor, which apply their configuration's and would otherwise open or
// replay the measurement with those in place of the ones it recorded, untold.
TEST(StoredHeaderReadFailureTest, AHeaderWhoseSaveMaskIsNoNumberIsRefusedInTheSameWordsByEveryReader)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const std::string header = folder.Path("data/" + measurement + "/header.xml");
    std::string text = CoreDataFolder::ReadText(header);
    const std::string mask = "SaveMask=\"0x0008\">lnr<";
    ASSERT_NE(std::string::npos, text.find(mask)) << text;
    CoreDataFolder::WriteText(header, text.replace(text.find(mask), mask.size(), "SaveMask=\"0xZZ\">lnr<"));
    const std::string said = "header.xml:  Error - XML Element: <Symbol SaveMask=???> - '0xZZ' is not a number, XML "
                             "position:\\Header\\Segment=\"TVK\"\\Algorithm\\Signal=\"lnr\"\\Symbol (file " +
                             header + ")";
    const struct {
        const char* legend;
        std::function<Said(const CoreDataFolder&, const std::string&, const std::map<std::string, std::string>&)> read;
    } readers[] = {{"the summary", Summary},
                   {"the batch processor", Batch},
                   {"the evaluation core's open", EvaluationOpen},
                   {"the measurement core's open", MeasurementOpen}};
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.legend);
        const Said refused = reader.read(folder, measurement, {});
        EXPECT_TRUE(refused.refused) << refused.text;
        EXPECT_NE(std::string::npos, refused.text.find(said)) << refused.text;
    }
}

// A header.xml that records a number in a unit the core cannot convert (a device's Sampling, the ResamplingSignal's
// Step, StartKm, each in "mph") is refused by every reader naming the file, the element, the name and value and the
// units of the value's kind, where each said only "UnitConverter::ToBase - unknown Unit='mph'" (or ToUnit). A limit in
// "inch", which the readers that take the header's constants convert as they build the limit table, is told by the
// summary as the evaluation core tells it, naming the constant, its value and its unit, where the summary said only
// that the limit table failed.
TEST(StoredHeaderReadFailureTest, AHeadersUnitTheCoreCannotConvertIsNamedWithTheFileElementAndValueByEveryReader)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const std::string original = CoreDataFolder::ReadText(folder.Path("data/" + measurement + "/header.xml"));
    const std::string length = "a number in m (its units: um, mm, m, hm, km)";
    using Reader = std::function<Said(const CoreDataFolder&, const std::string&, const std::map<std::string, std::string>&)>;
    const std::vector<std::pair<const char*, Reader>> everyReader = {{"the summary", Summary},
                                                                     {"the batch processor", Batch},
                                                                     {"the evaluation core's open", EvaluationOpen},
                                                                     {"the measurement core's open", MeasurementOpen}};
    const std::vector<std::pair<const char*, Reader>> constantsReaders = {{"the summary", Summary},
                                                                          {"the evaluation core's open", EvaluationOpen}};
    const struct {
        const char* from;
        const char* to;
        const char* beforeValue;  // the text before the value the words name, once the unit is changed
        std::string said;         // up to the value
        std::string afterValue;
        bool namesFile;
        const std::vector<std::pair<const char*, Reader>>& readers;
    } cases[] = {
        {"<Sampling domain=\"TIME\" Units=\"Hz\">", "<Sampling domain=\"TIME\" Units=\"mph\">",
         "<Sampling domain=\"TIME\" Units=\"mph\">",
         "header.xml:  Error - XML Element: <Sampling Units=???> - 'mph' is not a unit of Sampling '",
         "', a number in Hz (its units: Hz, kHz), XML position:", true, everyReader},
        {"Units=\"m\">ln</ResamplingSignal>", "Units=\"mph\">ln</ResamplingSignal>", "Type=\"Equidistant\" Step=\"",
         "header.xml:  Error - XML Element: <ResamplingSignal Units=???> - 'mph' is not a unit of Step '",
         "', " + length + ", XML position:", true, everyReader},
        {"<StartKm Units=\"km\">", "<StartKm Units=\"mph\">", "<StartKm Units=\"mph\">",
         "header.xml:  Error - XML Element: <StartKm Units=???> - 'mph' is not a unit of StartKm '",
         "', " + length + ", XML position:", true, everyReader},
        {"<Constant Name=\"LimitP3PowerGauge\" Units=\"mm\">", "<Constant Name=\"LimitP3PowerGauge\" Units=\"inch\">",
         "<Constant Name=\"LimitP3PowerGauge\" Units=\"inch\">",
         "Variable::ToDouble - Name: 'LimitP3PowerGauge', Value: '", "', Unit: 'inch' - cannot unit convert", false,
         constantsReaders},
    };
    int number = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.to);
        std::string text = original;
        const std::size_t at = text.find(test.from);
        ASSERT_NE(std::string::npos, at) << text;
        text.replace(at, std::string(test.from).size(), test.to);
        const std::size_t valueAt = text.find(test.beforeValue) + std::string(test.beforeValue).size();
        const std::string value = text.substr(valueAt, text.find_first_of("<\"", valueAt) - valueAt);
        for (const auto& reader : test.readers) {
            SCOPED_TRACE(reader.first);
            const std::string copy = CopyOf(folder, measurement, "_" + std::to_string(++number));
            const std::string header = folder.Path("data/" + copy + "/header.xml");
            CoreDataFolder::WriteText(header, text);
            const Said refused = reader.second(folder, copy, {});
            EXPECT_TRUE(refused.refused) << refused.text;
            EXPECT_NE(std::string::npos, refused.text.find(test.said + value + test.afterValue)) << refused.text;
            if (test.namesFile)
                EXPECT_NE(std::string::npos, refused.text.find("(file " + header + ")")) << refused.text;
            EXPECT_EQ(std::string::npos, refused.text.find("unknown Unit=")) << refused.text;
        }
    }
}

// A header.xml that records the wheel encoder irc 0 (lnr) of mode None leaves its counts raw, and a replay cannot make
// the track of them: the batch processor ends naming the header.xml and the channel, after the words it always gave.
TEST(StoredHeaderReadFailureTest, AHeaderRecordingAWheelEncoderOfModeNoneIsNamedWithTheChannelByTheBatchProcessor)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const std::string header = folder.Path("data/" + measurement + "/header.xml");
    std::string text = CoreDataFolder::ReadText(header);
    const std::string encoder = "<ChanNum Device=\"BRX01\" ChanSource=\"irc\" Mode=\"KQ\">0</ChanNum>";
    ASSERT_NE(std::string::npos, text.find(encoder)) << text;
    CoreDataFolder::WriteText(header, text.replace(text.find(encoder), encoder.size(),
                                                   "<ChanNum Device=\"BRX01\" ChanSource=\"irc\" Mode=\"None\">0</ChanNum>"));
    const Said refused = Batch(folder, measurement, {});
    EXPECT_TRUE(refused.refused) << refused.text;
    EXPECT_NE(std::string::npos,
              refused.text.find("TVKKmResampler::CalibInit - incorrect resampling signal - calibration data: the wheel "
                                "encoder Signal='lnr' (Channel='"))
        << refused.text;
    EXPECT_NE(std::string::npos, refused.text.find("') has no calibration in " + header)) << refused.text;
}

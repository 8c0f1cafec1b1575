// The README's examples run as written: its Python reader of a Signal file (scripts/read_signal.py, quoted
// in the README word for word) reads every record of a measurement the real core made on the shipped data
// folder, agreeing with the core's own loaders, and the run command's summary program says how many values
// of each signal are NaN. The operator script of the evaluation example opens a measurement, tells what the
// core says, quits the core it was given and nothing else, and leaves no temporary folder behind.
#include "support/CommandOutput.h"
#include "support/MeasuredMoment.h"
#include "support/RealCore.h"
#include "support/SourceFolder.h"
#include "support/SkippedCases.h"
#include "support/StoredEvents.h"

#include "app/MeasurementSummary.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <pugixml.hpp>

#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace realcore;

namespace {

const char* const kPython = "/usr/bin/python3";

// The summary program of this build, or the one TVK_SUMMARY_BINARY names (another build's, to compare).
std::string SummaryBinary()
{
    const char* other = std::getenv("TVK_SUMMARY_BINARY");
    return other != nullptr && *other != '\0' ? other : TVK_SUMMARY_BINARY;
}

std::string ReaderScript()
{
    return SourceFolder() + "/scripts/read_signal.py";
}

// A folder for the operator script's temporary folders (its TMPDIR), empty at first.
std::string OperatorTemporaryFolder(const CoreDataFolder& folder)
{
    const std::string temporary = folder.Path("operator-tmp");
    Poco::File(temporary).createDirectories();
    return temporary;
}

// The operator script compiles the core's schemas into a temporary folder of its own: however its run
// ended, the folder is gone.
void ExpectNoOperatorFolderLeft(const std::string& temporary, const std::string& runText)
{
    std::vector<std::string> left;
    for (Poco::DirectoryIterator it(temporary), end; it != end; ++it)
        left.push_back(it.name());
    EXPECT_EQ(std::vector<std::string>{}, left) << "left in " << temporary << " by the run:\n" << runText;
}

// Runs the operator script with the arguments (shell words) under the python given, the variables (shell
// words, "NAME=value ") added to its environment, and checks that it left no temporary folder.
CommandOutput RunOperator(const CoreDataFolder& folder, const std::string& arguments,
                          const std::string& python = kPython, const std::string& variables = "")
{
    const std::string temporary = OperatorTemporaryFolder(folder);
    const CommandOutput run = RunCommand("TMPDIR=" + ShellQuoted(temporary) + " " + variables + ShellQuoted(python) +
                                         " " + ShellQuoted(SourceFolder() + "/scripts/gui_operator.py") + " " +
                                         arguments);
    ExpectNoOperatorFolderLeft(temporary, run.text);
    return run;
}

// The arguments that name the core the script drives.
std::string CoreArguments(CoreProcess& core)
{
    return " --address " + core.GuiAddress().host().toString() + " --core-pid " + std::to_string(core.Pid());
}

// The lines the README's reader prints for one stored file: "<record number> <value>".
std::vector<std::string> ReadWithPython(const std::string& file)
{
    const CommandOutput run = RunCommand(std::string(kPython) + " " + ShellQuoted(ReaderScript()) + " " + ShellQuoted(file));
    EXPECT_EQ(0, run.exitCode) << run.text;
    std::vector<std::string> lines;
    std::istringstream text(run.text);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// The text between <tag> and </tag> in a data file's head; empty without it.
std::string HeadField(const std::string& head, const std::string& tag)
{
    const std::size_t start = head.find("<" + tag + ">");
    const std::size_t end = head.find("</" + tag + ">");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return std::string();
    return head.substr(start + tag.size() + 2, end - start - tag.size() - 2);
}

std::size_t WordsIn(const std::string& line)
{
    std::istringstream words(line);
    std::size_t count = 0;
    for (std::string word; words >> word;)
        ++count;
    return count;
}

std::string ValueOf(const std::string& line)
{
    const std::size_t blank = line.find(' ');
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

}  // namespace

TEST(ReadmeExampleTest, TheReadmeQuotesThePythonReaderWordForWord)
{
    const std::string script = CoreDataFolder::ReadText(ReaderScript());
    const std::string readme = CoreDataFolder::ReadText(SourceFolder() + "/README.md");
    ASSERT_FALSE(script.empty());
    EXPECT_NE(std::string::npos, readme.find("```python\n" + script + "```\n")) << "README.md";
    EXPECT_NE(std::string::npos, readme.find("\npython3 scripts/read_signal.py ")) << "README.md";
}

TEST(ReadmeExampleTest, ThePythonReaderAndTheSummaryAgreeWithTheLoadersOnAMeasurementOfTheRealCore)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const MeasurementSummary summary = MeasurementSummary::Read(folder.Root(), measurement);
    ASSERT_GT(summary.steps, 0) << summary.Text();

    // One record per 0.25 m step of track, little-endian doubles after the 8192-byte head.
    const std::vector<std::string> track = ReadWithPython(measurement + "/Signal_ln.dat");
    ASSERT_EQ(static_cast<std::size_t>(summary.steps), track.size());
    for (std::size_t k = 0; k < track.size(); ++k)
        EXPECT_EQ(0.25 * static_cast<double>(k), std::stod(ValueOf(track[k]))) << track[k];

    // Every stored signal: as many records and as many NaN values as the loaders read.
    std::set<std::string> withoutValues;
    for (const auto& stream : summary.notANumbers) {
        const std::vector<std::string> lines = ReadWithPython(measurement + "/" + stream.first);
        EXPECT_EQ(static_cast<std::size_t>(summary.steps), lines.size()) << stream.first;
        const auto nan = std::count_if(lines.begin(), lines.end(),
                                       [](const std::string& line) { return ValueOf(line) == "nan"; });
        EXPECT_EQ(stream.second, nan) << stream.first;
        if (stream.second == summary.steps)
            withoutValues.insert(stream.first);
    }
    // The simulated cameras see no rail: what is measured on the power rails and from them stays NaN.
    EXPECT_EQ(15u, summary.notANumbers.size()) << summary.Text();
    EXPECT_EQ((std::set<std::string>{"Signal_GuideGrooveLeft.dat", "Signal_GuideGrooveRight.dat",
                                     "Signal_PlinthGapLeft.dat", "Signal_PlinthGapRight.dat",
                                     "Signal_PowerAlignmentFront.dat", "Signal_PowerAlignmentMiddle.dat",
                                     "Signal_PowerAlignmentRear.dat", "Signal_PowerGauge.dat"}),
              withoutValues)
        << summary.Text();

    // The summary program, as the run command calls it, prints each signal's NaN count.
    const CommandOutput printed =
        RunCommand(ShellQuoted(SummaryBinary()) + " " + ShellQuoted(folder.Root()) + " " + ShellQuoted(measurement));
    EXPECT_EQ(0, printed.exitCode) << printed.text;
    EXPECT_NE(std::string::npos, printed.text.find("  records     NaN  file\n")) << printed.text;
    EXPECT_NE(std::string::npos, printed.text.find(Poco::format("  %7d  %6s  %s\n", summary.steps,
                                                                std::to_string(summary.steps),
                                                                std::string("Signal_PowerGauge.dat"))))
        << printed.text;
    EXPECT_NE(std::string::npos,
              printed.text.find(Poco::format("  %7d  %6s  %s\n", summary.steps, std::string("0"), std::string("Signal_ln.dat"))))
        << printed.text;

    // The summary takes a measurement as /input does, and a name of no measurement folder is refused naming it.
    const std::string name = Poco::Path(measurement).getFileName();
    for (const std::string& form : {name, "data/" + name, name + "/"}) {
        const CommandOutput named =
            RunCommand(ShellQuoted(SummaryBinary()) + " " + ShellQuoted(folder.Root()) + " " + ShellQuoted(form));
        EXPECT_EQ(0, named.exitCode) << form << ": " << named.text;
        EXPECT_EQ(printed.text, named.text) << form;
    }
    const CommandOutput missing = RunCommand(ShellQuoted(SummaryBinary()) + " " + ShellQuoted(folder.Root()) +
                                             " TVK_000000000000");
    EXPECT_EQ(1, missing.exitCode) << missing.text;
    EXPECT_NE(std::string::npos, missing.text.find("no measurement folder 'TVK_000000000000' in " + folder.Path("data/") +
                                                   ": looked for " + folder.Path("data/TVK_000000000000")))
        << missing.text;
}

// The summary of a folder that cannot serve as a data folder says what is wrong in plain words, as the core's
// start does: which folder of the layout is missing, or that the configuration is missing or is no file.
TEST(ReadmeExampleTest, TheSummaryOfAFolderThatIsNoDataFolderSaysWhatIsMissing)
{
    CoreDataFolder folder;
    const std::string empty = folder.Path("temp/empty");
    Poco::File(empty).createDirectories();
    const CoreDataFolder copyWithout(folder.Path("temp/without-configuration"));
    const CoreDataFolder copyWithAFolder(folder.Path("temp/with-a-folder-for-configuration"));
    const std::string withoutConfiguration = copyWithout.Root();
    const std::string withAFolderForConfiguration = copyWithAFolder.Root();
    const std::string configuration = copyWithAFolder.ConfigPath("postprocess");
    Poco::File(copyWithout.ConfigPath("postprocess")).remove();
    Poco::File(configuration).remove();
    Poco::File(configuration).createDirectories();
    const struct {
        std::string dataFolder;
        std::string said;
    } cases[] = {
        {empty, "The data folder " + empty + " is not valid! Missing folder: " + empty + "/log/"},
        {withoutConfiguration, "File not found: " + withoutConfiguration +
                                   "/postprocess/cfg_zav.xml, the configuration the data folder's measurements are "
                                   "read with"},
        {withAFolderForConfiguration, configuration + " is a directory, not a regular file"},
    };
    for (const auto& test : cases) {
        const CommandOutput run =
            RunCommand(ShellQuoted(SummaryBinary()) + " " + ShellQuoted(test.dataFolder) + " TVK_000000000000");
        EXPECT_EQ(1, run.exitCode) << run.text;
        EXPECT_EQ("tvk-measurement-summary: ", run.text.substr(0, 25)) << run.text;
        EXPECT_NE(std::string::npos, run.text.find(test.said)) << run.text;
        EXPECT_EQ(std::string::npos, run.text.find("XML Element")) << run.text;
    }
}

// A step whose GPS record holds no fix (here a receiver that never gets one: GPS01 switched off) stores
// GPSQuality 0 and 0.0, never NaN, as its latitude, longitude and altitude, and the README's signal table says
// so and how a reader tells such a step.
TEST(ReadmeExampleTest, TheReadmeSaysWhatTheGpsSignalsHoldAtAStepWithoutAFix)
{
    const std::string readme = CoreDataFolder::ReadText(SourceFolder() + "/README.md");
    for (const char* said : {"| `Latitude`, `Longitude` | the GPS position of the receiver's newest record at the step; "
                             "0.0 where that record holds no fix (before the receiver's first fix, and where it lost "
                             "the fix): a step whose `GPSQuality` is 0 (`Channel_TVK_GPS01_gps_000.dat`",
                             "| `Altitude` | the GPS altitude of the receiver's newest record at the step; 0.0 without a "
                             "fix"})
        EXPECT_NE(std::string::npos, readme.find(said)) << said;

    CoreDataFolder folder;
    folder.ReplaceInConfig("<ConnectionInfo Enabled=\"1\" DeviceType=\"GPS\"", "<ConnectionInfo Enabled=\"0\" DeviceType=\"GPS\"");
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const std::vector<std::string> quality = ReadWithPython(measurement + "/Channel_TVK_GPS01_gps_000.dat");
    ASSERT_FALSE(quality.empty());
    for (const std::string& line : quality)
        EXPECT_EQ("0", ValueOf(line)) << line;
    for (const char* signal : {"Latitude", "Longitude", "Altitude"}) {
        const std::vector<std::string> values = ReadWithPython(measurement + "/Signal_" + signal + ".dat");
        EXPECT_EQ(quality.size(), values.size()) << signal;
        for (const std::string& line : values)
            EXPECT_EQ("0.0", ValueOf(line)) << signal << ": " << line;
    }
}

// A reader that stops early (| head) takes what it wants; the README's reader then ends quietly, without a
// broken-pipe traceback.
TEST(ReadmeExampleTest, ThePythonReaderEndsQuietlyWhenItsReaderStopsEarly)
{
    CoreDataFolder folder;
    std::string head = "<?xml version=\"1.0\"?>\n<Signal><Format><Bytes>8</Bytes><Type>FLOAT64</Type><Length>1</Length>"
                       "</Format></Signal>";
    head.resize(8192, ' ');
    std::string records;
    for (int k = 0; k < 100000; ++k) {
        const double value = 0.25 * k;
        records.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    const std::string file = folder.Path("Signal_long.dat");
    CoreDataFolder::WriteText(file, head + records);
    const CommandOutput run =
        RunCommand("(" + std::string(kPython) + " " + ShellQuoted(ReaderScript()) + " " + ShellQuoted(file) + " | head -n 3)");
    EXPECT_EQ(0, run.exitCode) << run.text;
    EXPECT_EQ("0 0.0\n1 0.25\n2 0.5\n", run.text);
}

// A Signal file of the records 0.25 k m (k from 0), FLOAT64 after the 8192-byte head, at the path.
void WriteTrackFile(const std::string& path, int records)
{
    std::string bytes = "<?xml version=\"1.0\"?>\n<Signal><Format><Bytes>8</Bytes><Type>FLOAT64</Type><Length>1</Length>"
                        "</Format></Signal>";
    bytes.resize(8192, ' ');
    for (int k = 0; k < records; ++k) {
        const double value = 0.25 * k;
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    CoreDataFolder::WriteText(path, bytes);
}

// A file the reader cannot read whole ends it with 1, naming the file and the reason, and prints no record: a
// FIFO under the name, which it never waits on (a writer may never come), a read that fails, and reads that end
// before the bytes the file holds (a disk or share that gives fewer bytes than asked, the rest lost), which would
// otherwise print the first records as if they were all, and end with 0.
TEST(ReadmeExampleTest, ThePythonReaderEndsWithOneNamingTheReasonOnAFileItCannotReadWhole)
{
    // Far more than a read of a small file takes; a reader that waits on a FIFO waits for ever.
    const int kBoundSeconds = 60;
    CoreDataFolder folder;
    const std::string track = folder.Path("Signal_ln.dat");
    WriteTrackFile(track, 2000);
    const std::string fifo = folder.Path("Signal_fifo.dat");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string failing = "TVK_TEST_FAIL_READ_OF=Signal_ln.dat TVK_TEST_FAIL_READ_WHILE=" + ShellQuoted(track) +
                                " LD_PRELOAD=" + ShellQuoted(TVK_FAILING_READ) + " ";
    const struct {
        const char* legend;
        std::string file;
        std::string environment;
        std::string told;  // the reason, and after the bytes read for reads that ended early
        std::string toldEnd;
    } cases[] = {
        {"a FIFO", fifo, "", "it is a FIFO, not a regular file", ""},
        {"a read that fails", track, failing, "Input/output error", ""},
        {"a read that comes back short", track, failing + "TVK_TEST_FAIL_READ_AS=short ", "the reads ended after ",
         " of the 24192 bytes the file holds"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const CommandOutput run = RunCommand(test.environment + "timeout " + std::to_string(kBoundSeconds) + " " +
                                             kPython + " " + ShellQuoted(ReaderScript()) + " " + ShellQuoted(test.file));
        EXPECT_EQ(1, run.exitCode) << run.text;
        const std::string said = "read_signal.py: " + test.file + " cannot be read: " + test.told;
        EXPECT_EQ(said, run.text.substr(0, said.size())) << run.text;
        const std::string end = test.toldEnd + "\n";
        EXPECT_TRUE(run.text.size() >= said.size() + end.size() &&
                    run.text.compare(run.text.size() - end.size(), end.size(), end) == 0)
            << run.text;
    }
}

// Every data file of a measurement, Signal and Channel files of every stored type: the reader prints one line
// per step with the record's number and its Length values, and says plainly that it does not read the GUI's
// event file, whose BLOCK records are texts.
TEST(ReadmeExampleTest, ThePythonReaderReadsEveryNumericDataFileAndSaysItDoesNotReadBlockFiles)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const MeasurementSummary summary = MeasurementSummary::Read(folder.Root(), measurement);
    ASSERT_GT(summary.steps, 0) << summary.Text();

    std::set<std::string> types;
    std::size_t files = 0;
    for (Poco::DirectoryIterator it(measurement), end; it != end; ++it) {
        if (Poco::Path(it.path()).getExtension() != "dat")
            continue;
        ++files;
        const std::string name = it.name();
        SCOPED_TRACE(name);
        const std::string head = CoreDataFolder::ReadText(it.path().toString()).substr(0, 8192);
        const std::string type = HeadField(head, "Type");
        types.insert(type);
        const CommandOutput run =
            RunCommand(std::string(kPython) + " " + ShellQuoted(ReaderScript()) + " " + ShellQuoted(it.path().toString()));
        if (type == "BLOCK") {
            EXPECT_EQ(1, run.exitCode) << run.text;
            EXPECT_EQ("read_signal.py: " + it.path().toString() + " holds BLOCK records; this example reads numbers only\n",
                      run.text);
            continue;
        }
        EXPECT_EQ(0, run.exitCode) << run.text;
        std::istringstream text(run.text);
        int64_t records = 0;
        for (std::string line; std::getline(text, line); ++records) {
            EXPECT_EQ(std::to_string(records), line.substr(0, line.find(' '))) << line;
            EXPECT_EQ(1 + std::stoul(HeadField(head, "Length")), WordsIn(line)) << line;
        }
        EXPECT_EQ(summary.steps, records);
    }
    EXPECT_GT(files, 40u);
    for (const char* type : {"FLOAT64", "INT64", "UINT8", "UINT16", "BLOCK"})
        EXPECT_EQ(1u, types.count(type)) << type << " is among the stored types of the shipped configuration";
}

// The README's way to evaluate a measurement: the operator script opens it on an evaluation core, prints the
// records of a signal as the core serves them, and quits the core.
TEST(ReadmeExampleTest, TheOperatorScriptOpensAMeasurementOnAnEvaluationCoreAndPrintsASignal)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const MeasurementSummary summary = MeasurementSummary::Read(folder.Root(), measurement);
    ASSERT_GT(summary.steps, 0) << summary.Text();

    CoreProcess core(folder, "/eval");
    const CommandOutput run = RunOperator(
        folder, "--open " + ShellQuoted(Poco::Path(measurement).getFileName()) + " --signal ln" + CoreArguments(core));
    EXPECT_EQ(0, run.exitCode) << run.text;
    EXPECT_EQ(0, core.WaitForExit(60000)) << core.Output();
    std::istringstream text(run.text);
    std::vector<std::string> records;
    for (std::string line; std::getline(text, line);)
        if (line.rfind("operator:", 0) != 0)
            records.push_back(line);
    ASSERT_EQ(static_cast<std::size_t>(summary.steps), records.size()) << run.text;
    for (std::size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(std::to_string(k), records[k].substr(0, records[k].find(' '))) << records[k];
        EXPECT_EQ(0.25 * static_cast<double>(k), std::stod(ValueOf(records[k]))) << records[k];
    }
}

// The README's way to pause, resume and mark a measurement from the script: once the run measures, a Note and two
// point measurements, then a pause halfway that is resumed. events.xml holds every mark with its text, and the
// core's log the pause and the resume accepted.
TEST(ReadmeExampleTest, TheOperatorScriptMarksPausesAndResumesAMeasurement)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    const CommandOutput run = RunOperator(
        folder, "--seconds 4 --note 'switch 12' --point 'pole 17' --point 'pole 18' --pause 1" + CoreArguments(core));
    EXPECT_EQ(0, run.exitCode) << run.text;
    EXPECT_EQ(0, core.WaitForExit(60000)) << core.Output();
    // The core takes one point measurement at a time: the script asks for the second once the first is stored
    // (the second was once refused, "Cannot insert Event[3]", and the script ended with 0 all the same).
    for (const char* said : {"operator: CommandInsertTrackEvents (Notes: 1) accepted",
                             "operator: CommandInsertTrackEvents (point measurement \"pole 17\") accepted",
                             "operator: CommandInsertTrackEvents (point measurement \"pole 18\") accepted",
                             "operator: CommandPauseMeasurement (pause) accepted",
                             "operator: CommandPauseMeasurement (resume) accepted"})
        EXPECT_NE(std::string::npos, run.text.find(said)) << said << " in:\n" << run.text;
    EXPECT_EQ(std::string::npos, run.text.find("refused")) << run.text;
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    const std::vector<ReadEvent> events = StoredEvents(measurements[0]);
    const std::vector<ReadEvent> notes = Having(events, "Note");
    const std::vector<ReadEvent> points = Having(events, "PointMeasurement");
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ("switch 12", notes[0].description);
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ("pole 17", points[0].description);
    EXPECT_EQ("pole 18", points[1].description);
    const std::string log = folder.MainLogText();
    for (const char* said : {"Pause accepted at card sample", "Resume accepted at card sample"})
        EXPECT_NE(std::string::npos, log.find(said)) << said;
}

// The GUI's way to close an opened measurement, played by the script: with --close it sends the open that names
// no measurement once it printed the signal, and says that the core is back in HW standby with nothing open.
// --close alone has nothing to close and is refused before any core is driven.
TEST(ReadmeExampleTest, TheOperatorScriptClosesTheMeasurementItOpened)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const std::string name = Poco::Path(measurement).getFileName();

    CoreProcess core(folder, "/eval");
    const CommandOutput run = RunOperator(folder, "--open " + ShellQuoted(name) + " --close" + CoreArguments(core));
    EXPECT_EQ(0, run.exitCode) << run.text;
    EXPECT_NE(std::string::npos, run.text.find("operator: ln holds ")) << run.text;
    const std::size_t closed =
        run.text.find("operator: closed " + name + ": no measurement is open, the core is in HWStandby\n");
    EXPECT_NE(std::string::npos, closed) << run.text;
    // The open and the close.
    std::size_t accepted = 0;
    for (std::size_t at = run.text.find("operator: CommandOpenMeasurement accepted"); at < closed;
         at = run.text.find("operator: CommandOpenMeasurement accepted", at + 1))
        ++accepted;
    EXPECT_EQ(2u, accepted) << run.text;
    EXPECT_NE(std::string::npos, run.text.find("CommandQuit accepted", closed)) << run.text;
    EXPECT_EQ(0, core.WaitForExit(60000)) << core.Output();

    const CommandOutput alone = RunOperator(folder, "--close --connect-timeout 1");
    EXPECT_EQ(2, alone.exitCode) << alone.text;
    EXPECT_NE(std::string::npos, alone.text.find("--close closes the measurement that --open opens")) << alone.text;
}

namespace {

// The lines of the README's evaluation example, as a shell runs them.
std::string ReadmeEvaluationExample()
{
    const std::string readme = CoreDataFolder::ReadText(SourceFolder() + "/README.md");
    const std::size_t first = readme.find("build/release/src/app/TVK-Core /eval");
    if (first == std::string::npos)
        return "";
    const std::size_t begin = readme.rfind('\n', first) + 1;
    const std::size_t end = readme.find("```", first);
    if (end == std::string::npos)
        return "";
    std::string lines;
    std::istringstream block(readme.substr(begin, end - begin));
    for (std::string line; std::getline(block, line);)
        lines += Poco::trim(line) + "\n";
    return lines;
}

// A Python environment whose python3 lacks the protobuf package, as a developer's virtual environment does;
// its bin folder, or empty where no such environment can be made.
std::string PythonWithoutProtobuf(const CoreDataFolder& folder)
{
    const std::string environment = folder.Path("venv");
    const CommandOutput made = RunCommand(std::string(kPython) + " -m venv --without-pip " + ShellQuoted(environment));
    if (made.exitCode != 0)
        return "";
    const CommandOutput probe = RunCommand(ShellQuoted(environment + "/bin/python3") + " -c 'import google.protobuf'");
    return probe.exitCode != 0 ? environment + "/bin" : "";
}

}  // namespace

// The README's evaluation example, run as written by a shell whose first python3 lacks protobuf: the script
// runs on with the system's python3, prints the signal, and leaves no core behind (the next evaluation core
// takes the lock).
TEST(ReadmeExampleTest, TheEvaluationExampleRunsAsWrittenWhereTheFirstPython3LacksProtobuf)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const MeasurementSummary summary = MeasurementSummary::Read(folder.Root(), measurement);
    ASSERT_GT(summary.steps, 0) << summary.Text();
    std::string example = ReadmeEvaluationExample();
    ASSERT_NE(std::string::npos, example.find("--core-pid $!")) << example;
    Poco::replaceInPlace(example, std::string("build/release/src/app/TVK-Core"), CoreProcess::BinaryPath());
    Poco::replaceInPlace(example, std::string("build/run-data"), folder.Root());
    // The core's log lines go to a file of the example's own, not into the source folder's build.
    Poco::replaceInPlace(example, std::string("build/eval-core.log"), folder.Path("eval-core.log"));
    const std::string bin = PythonWithoutProtobuf(folder);
    if (bin.empty())
        TVK_SKIP_UNLESS_REQUIRED("no Python environment without protobuf can be made here");

    const std::string script = folder.Path("example.sh");
    const std::string temporary = OperatorTemporaryFolder(folder);
    CoreDataFolder::WriteText(script, "cd " + ShellQuoted(SourceFolder()) + "\nexport PATH=" + ShellQuoted(bin) +
                                          ":\"$PATH\" TVK_LOCK_DIR=" + ShellQuoted(folder.LockFolder()) +
                                          " TVK_GUI_ADDRESS=" + OwnLoopbackHost() + " TMPDIR=" +
                                          ShellQuoted(temporary) + "\n" + example);
    const CommandOutput run = RunCommand("bash " + ShellQuoted(script));
    EXPECT_EQ(0, run.exitCode) << run.text;
    ExpectNoOperatorFolderLeft(temporary, run.text);
    EXPECT_NE(std::string::npos, run.text.find("lacks the protobuf package; running with /usr/bin/python3")) << run.text;
    EXPECT_NE(std::string::npos, run.text.find("operator: ln holds " + std::to_string(summary.steps) + " records"))
        << run.text;
    EXPECT_NE(std::string::npos, run.text.find("\n" + std::to_string(summary.steps - 1) + " ")) << run.text;

    CoreProcess next(folder, "/eval");
    GuiOperator gui(next);
    ASSERT_TRUE(gui.IsConnected()) << next.Output();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << next.Output();
}

// A refused open, by the core (no such measurement) or by the script itself (an empty name names no
// measurement; taken for no --open, it once drove the measurement port and left the core running): the script
// quits the core it drives and waits until it has ended, whatever the core still settles.
TEST(ReadmeExampleTest, TheOperatorScriptLeavesNoCoreBehindAfterARefusedOpen)
{
    CoreDataFolder folder;
    const struct {
        const char* name;
        int exitCode;
        const char* said;
    } refusals[] = {
        {"no-such-measurement", 1, "operator: CommandOpenMeasurement refused"},
        {"", 2, "operator: --open names no measurement: it takes the measurement's folder name, a path from the "
                "data folder or an absolute path"},
    };
    for (const auto& refused : refusals) {
        SCOPED_TRACE(std::string("--open '") + refused.name + "'");
        CoreProcess core(folder, "/eval");
        const CommandOutput run = RunOperator(folder, "--open " + ShellQuoted(refused.name) + CoreArguments(core));
        EXPECT_EQ(refused.exitCode, run.exitCode) << run.text;
        EXPECT_NE(std::string::npos, run.text.find(refused.said)) << run.text;
        EXPECT_EQ(std::string::npos, run.text.find("CommandOpenMeasurement accepted")) << run.text;
        EXPECT_NE(std::string::npos, run.text.find("CommandQuit accepted")) << run.text;
        EXPECT_FALSE(core.IsRunning()) << "the script returned while the core still ran:\n" << run.text;
        EXPECT_EQ(0, core.WaitForExit(60000)) << core.Output();
    }
}

// Why a folder opens as it does is the core's to say at the open, and the script prints it: a replacement
// of the folder's files that was interrupted and cannot be completed now (its mark is a directory) opens the
// earlier files.
TEST(ReadmeExampleTest, TheOperatorScriptPrintsWhatTheCoreSaysAtTheOpen)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    Poco::File(measurement + "/replace.pending").createDirectory();

    CoreProcess core(folder, "/eval");
    const CommandOutput run = RunOperator(
        folder, "--open " + ShellQuoted(Poco::Path(measurement).getFileName()) + " --signal ln" + CoreArguments(core));
    EXPECT_EQ(0, run.exitCode) << run.text;
    EXPECT_NE(std::string::npos,
              run.text.find("operator: core says: The replacement of this measurement's files was interrupted and "
                            "cannot be completed now: the measurement opens with its earlier files"))
        << run.text;
    EXPECT_NE(std::string::npos, run.text.find(measurement + "/replace.pending is a directory")) << run.text;
    EXPECT_NE(std::string::npos, run.text.find("operator: ln holds ")) << run.text;
    EXPECT_EQ(0, core.WaitForExit(60000)) << core.Output();
}

// The one signal the script sends, the quit it gives a core it cannot drive (no python with protobuf), goes
// to the core it was given alone: a number that names another program (reused or mistyped) is left alone.
TEST(ReadmeExampleTest, TheOperatorScriptSignalsNoProcessButTheCoreItDrives)
{
    CoreDataFolder folder;
    const std::string bin = PythonWithoutProtobuf(folder);
    if (bin.empty())
        TVK_SKIP_UNLESS_REQUIRED("no Python environment without protobuf can be made here");
    // The mark of the script's second run: it does not look for another python and gives up at once.
    const std::string noOtherPython = "TVK_OPERATOR_RERUN=1 ";
    {
        SCOPED_TRACE("another program holds the number");
        CoreLauncher otherProgram("/bin/sleep", "60", {}, {}, folder.Path("sleep.out"));
        const std::string pid = std::to_string(otherProgram.Pid());
        const CommandOutput run =
            RunOperator(folder, "--open x --core-pid " + pid, bin + "/python3", noOtherPython);
        EXPECT_EQ(3, run.exitCode) << run.text;
        EXPECT_NE(std::string::npos, run.text.find("operator: process " + pid + " is no TVK-Core: it runs sleep; "
                                                   "nothing is signalled"))
            << run.text;
        EXPECT_TRUE(otherProgram.IsRunning()) << run.text;
    }
    {
        SCOPED_TRACE("the core holds the number");
        CoreProcess core(folder, "/eval");
        const CommandOutput run = RunOperator(folder, "--open x" + CoreArguments(core), bin + "/python3", noOtherPython);
        EXPECT_EQ(3, run.exitCode) << run.text;
        EXPECT_NE(std::string::npos,
                  run.text.find("operator: asked the core (process " + std::to_string(core.Pid()) + ") to quit"))
            << run.text;
        EXPECT_EQ(0, core.WaitForExit(60000)) << core.Output();
    }
}

// Files the reader cannot read: it says what the file is, or that it is cut, and ends with 1.
namespace {

// The text with every run of blanks and line ends made one blank, as a wrapped README line reads.
std::string OneLine(const std::string& text)
{
    return std::regex_replace(Poco::trim(text), std::regex("[ \t\r\n]+"), " ");
}

// The README's example of the header.xml element that names a Channel file's signal.
std::string ReadmeSymbolExample(const std::string& file)
{
    const std::string readme = CoreDataFolder::ReadText(SourceFolder() + "/README.md");
    const std::string lead = "`" + file + "` is `";
    const std::size_t begin = readme.find(lead);
    const std::size_t end = readme.find('`', begin + lead.size());
    return begin == std::string::npos || end == std::string::npos
               ? std::string()
               : OneLine(readme.substr(begin + lead.size(), end - begin - lead.size()));
}

}  // namespace

// The README's way from a Channel file to its signal and calibration, on a measurement of the real core: every
// Channel file but the GUI's events has a <Symbol> of its device, source and number in header.xml, and a
// calibration <Channel> of those, where there is one, has a mode the README explains; the README's example is
// header.xml's element as the core writes it, with the k and q it names.
TEST(ReadmeExampleTest, HeaderXmlNamesEachChannelFilesSignalAndCalibrationAsTheReadmeSays)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const std::string header = CoreDataFolder::ReadText(measurement + "/header.xml");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(header.c_str())) << header;
    const pugi::xml_node segment = document.child("Header").find_child_by_attribute("Segment", "Name", "TVK");
    ASSERT_TRUE(segment);

    const std::regex channelFile("Channel_TVK_([A-Z0-9]+)_([a-z]+)_([0-9]{3})\\.dat");
    std::size_t files = 0;
    for (Poco::DirectoryIterator it(measurement), end; it != end; ++it) {
        std::smatch name;
        if (!std::regex_match(it.name(), name, channelFile) || it.name() == "Channel_TVK_GUI01_event_000.dat")
            continue;
        ++files;
        const std::string device = name[1], source = name[2], number = std::to_string(std::stoi(name[3].str()));
        const std::string symbols = Poco::format("Algorithm/Signal/Symbol[@Device='%s' and @ChanSource='%s' and "
                                                 "@ChanNum='%s']", device, source, number);
        EXPECT_FALSE(segment.select_nodes(symbols.c_str()).empty()) << it.name() << " has no signal in header.xml";
        const std::string calibration =
            Poco::format("CalibrationList/Calibration/Channel[ChanNum[@Device='%s' and @ChanSource='%s' and "
                         "normalize-space(.)='%s']]", device, source, number);
        for (const pugi::xpath_node& channel : segment.select_nodes(calibration.c_str())) {
            const std::string mode = channel.node().child("ChanNum").attribute("Mode").value();
            EXPECT_TRUE(mode == "KQ" || mode == "None" || mode == "ProfilTable") << it.name() << ": " << mode;
            if (mode == "KQ") {
                EXPECT_TRUE(channel.node().child("k") && channel.node().child("q")) << it.name();
            }
        }
    }
    EXPECT_GT(files, 25u);

    const std::string example = ReadmeSymbolExample("Channel_TVK_BRX01_irc_000.dat");
    ASSERT_FALSE(example.empty()) << "README.md";
    EXPECT_NE(std::string::npos, OneLine(header).find(example)) << example;
    const pugi::xml_node encoder = segment.select_node(
        "CalibrationList/Calibration/Channel[ChanNum[@Device='BRX01' and @ChanSource='irc' and .='0']]").node();
    EXPECT_EQ("KQ", std::string(encoder.child("ChanNum").attribute("Mode").value()));
    EXPECT_EQ("0.004", std::string(encoder.child_value("k")));
    EXPECT_EQ("0", std::string(encoder.child_value("q")));
}

TEST(ReadmeExampleTest, ThePythonReaderSaysWhatAFileItCannotReadIs)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const std::string signal = CoreDataFolder::ReadText(measurement + "/Signal_ln.dat");
    ASSERT_GT(signal.size(), 8192u);
    CoreDataFolder::WriteText(folder.Path("notes.txt"), "Notes of the operator\n");
    CoreDataFolder::WriteText(folder.Path("cut-100.dat"), signal.substr(0, 100));
    CoreDataFolder::WriteText(folder.Path("cut-8191.dat"), signal.substr(0, 8191));
    struct Case {
        std::string path;
        std::string said;
    };
    const Case kCases[] = {{measurement + "/header.xml", "is no Signal or Channel file"},
                           {folder.Path("notes.txt"), "is no Signal or Channel file"},
                           {folder.Path("cut-100.dat"), "is cut short: 100 bytes, its head alone has 8192"},
                           {folder.Path("cut-8191.dat"), "is cut short: 8191 bytes, its head alone has 8192"}};
    for (const Case& file : kCases) {
        const CommandOutput run =
            RunCommand(std::string(kPython) + " " + ShellQuoted(ReaderScript()) + " " + ShellQuoted(file.path));
        EXPECT_EQ(1, run.exitCode) << file.path << ": " << run.text;
        EXPECT_EQ("read_signal.py: " + file.path + " " + file.said + "\n", run.text) << file.path;
    }
}

// Called without its one file, the reader says how to call it (2); a file it cannot open is named with the
// reason (1).
TEST(ReadmeExampleTest, ThePythonReaderSaysHowToCallItAndWhyItCannotReadAFile)
{
    CoreDataFolder folder;
    const std::string usage = "usage: read_signal.py <Signal_*.dat or Channel_*.dat>\n";
    const std::string missing = folder.Path("Signal_missing.dat");
    const std::string aFolder = folder.Path("data");
    const struct {
        std::string arguments;
        int exitCode;
        std::string said;
    } calls[] = {
        {"", 2, usage},
        {ShellQuoted(missing) + " " + ShellQuoted(missing), 2, usage},
        {ShellQuoted(missing), 1, "read_signal.py: " + missing + " cannot be read: No such file or directory\n"},
        {ShellQuoted(aFolder), 1, "read_signal.py: " + aFolder + " cannot be read: Is a directory\n"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE("read_signal.py " + call.arguments);
        const CommandOutput run = RunCommand(std::string(kPython) + " " + ShellQuoted(ReaderScript()) + " " + call.arguments);
        EXPECT_EQ(call.exitCode, run.exitCode) << run.text;
        EXPECT_EQ(call.said, run.text);
    }
}

// The real program in calibration mode writes cfg_zav.xml for every later core of its data folder: whatever
// a calibration GUI sends, the file it leaves loads in a fresh calibration core and a fresh measurement
// core. A value the loader would refuse is refused at its request; a save the loader would refuse leaves
// the old file as it was and says the loader's reason.
#include "support/CalibrationGui.h"
#include "support/FolderListing.h"
#include "support/RealCore.h"
#include "support/SeededRandom.h"

#include "core/RunMode.h"
#include "trolley/TVKDataModel.h"

#include <Poco/Exception.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace realcore;

namespace {

const int kFuzzRounds = 120;
const double kInfinity = std::numeric_limits<double>::infinity();
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Why the loader of a core of this mode refuses the data folder's cfg_zav.xml; empty when it loads.
std::string LoaderRefusal(const CoreDataFolder& folder, RunMode mode)
{
    try {
        CTVKDataModel model;
        model.SetRunMode(mode);
        model.SetRootDir(folder.Root());
        model.Init();
        model.LoadCfgZav();
    } catch (const Poco::Exception& e) {
        std::string text = e.displayText();
        for (const Poco::Exception* inner = e.nested(); inner != nullptr; inner = inner->nested())
            text += " - " + inner->displayText();
        return text;
    }
    return "";
}

void ExpectLoadsInEveryCoreOfTheFolder(const CoreDataFolder& folder, const std::string& after)
{
    EXPECT_EQ("", LoaderRefusal(folder, CALIB)) << after << "\n" << folder.ReadConfig();
    EXPECT_EQ("", LoaderRefusal(folder, MEAS)) << after << "\n" << folder.ReadConfig();
}

// A fresh calibration core calibrates with the file, and a fresh measurement core reaches HW standby on it.
void ExpectFreshCoresStart(const CoreDataFolder& folder)
{
    {
        CoreProcess core(folder, "/calib");
        CalibrationGui gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        ASSERT_TRUE(gui.WaitFor("Idle")) << core.Output();
        const pb::SuccessResponse started = gui.StartWhenAccepted();
        ASSERT_TRUE(started.wasactionsuccessful()) << ReasonOf(started) << "\n" << core.Output();
        ASSERT_TRUE(gui.WaitFor("Running")) << core.Output();
        ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(gui.WaitFor("Idle"));
        EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
    }
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    EXPECT_TRUE(gui.WaitForState("HWStandby")) << core.Output();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// A calibration core on the folder with the calibration of segment TVK running.
class RunningCalibration {
public:
    // fileSizeLimitBytes: the core's file-size limit, which a test may move while it runs.
    explicit RunningCalibration(const CoreDataFolder& folder,
                                long long fileSizeLimitBytes = CoreProcess::kNoFileSizeLimit)
        : m_core(folder, "/calib", {}, {}, fileSizeLimitBytes), m_gui(m_core)
    {
    }

    CalibrationGui& Gui() { return m_gui; }
    CoreProcess& Core() { return m_core; }

    // The first calibratable channel; the calibration runs once this returns a name.
    std::string Start()
    {
        if (!m_gui.IsConnected() || !m_gui.WaitFor("Idle"))
            return "";
        const std::string channel = m_gui.FirstChannel();
        if (!m_gui.Start().wasactionsuccessful() || !m_gui.WaitFor("Running"))
            return "";
        return channel;
    }
    void StopAndQuit()
    {
        ASSERT_TRUE(m_gui.StopWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(m_gui.WaitFor("Idle"));
        EXPECT_EQ(0, m_gui.Operator().QuitWhenAccepted()) << m_core.Output();
    }

private:
    CoreProcess m_core;
    CalibrationGui m_gui;
};

// Texts and numbers as a careless or hostile GUI sends them.
class CalibrationFuzz {
public:
    explicit CalibrationFuzz(const std::string& channel) : m_channel(channel), m_random(32) {}

    std::string Symbol() { return m_random.Pick(8) == 0 ? m_random.Bytes(m_random.Pick(12)) : m_channel; }

    double Number()
    {
        static const double kSpecial[] = {0.0,         -0.0,       1.0,        -1.0,      0.01,        549.0,
                                          -12.7,       2147483647.0, 2147483648.0, -2147483649.0, 1e300, -1e300,
                                          4.9e-324,    1e-320,     2.2e-308,   kInfinity, -kInfinity,  kNotANumber,
                                          std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
        if (m_random.Pick(2) == 0)
            return kSpecial[m_random.Pick(sizeof(kSpecial) / sizeof(kSpecial[0]))];
        uint64_t bits = 0;
        const std::string bytes = m_random.Bytes(sizeof(bits));
        std::memcpy(&bits, bytes.data(), sizeof(bits));
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    std::string Note()
    {
        static const char* const kTexts[] = {"",  " ",  "   ",  "\t",        "\n",          " \r\n\t ",  "Kalibrierung",
                                             " padded ", "line\r\nline", "a < b & c > \"d\" 'e'", "]]>", "\xc3\xa4\xc3\xb6",
                                             "\x01", "\x7f", "\xff\xfe", "\xed\xa0\x80", "<Note>x</Note>"};
        switch (m_random.Pick(4)) {
        case 0: return m_random.Bytes(m_random.Pick(40));
        case 1: return std::string(1 + m_random.Pick(3000), " \t\n"[m_random.Pick(3)]);
        default: return kTexts[m_random.Pick(sizeof(kTexts) / sizeof(kTexts[0]))];
        }
    }

    // One calibration command of any kind; what the core answered does not matter here.
    void SendOne(CalibrationGui& gui)
    {
        switch (m_random.Pick(5)) {
        case 0: {
            pb::SetKQCommand command;
            command.set_symbol(Symbol());
            if (m_random.Pick(4) != 0)
                command.set_k(Number());
            if (m_random.Pick(4) != 0)
                command.set_q(Number());
            gui.Operator().Command(pb::mc_SetKQCommand, command);
            return;
        }
        case 1: gui.ComputeK(Symbol(), Number()); return;
        case 2: gui.ComputeQ(Symbol(), Number()); return;
        default: gui.SetNotes(Note()); return;
        }
    }

private:
    std::string m_channel;
    SeededRandom m_random;
};

std::string WithUsedCalibrationIrcPosition(std::string config, const std::string& position)
{
    const std::string element = "<IrcPosition>";
    const std::size_t begin = config.find(element);
    const std::size_t end = config.find("</IrcPosition>", begin);
    if (begin != std::string::npos && end != std::string::npos)
        config.replace(begin + element.size(), end - begin - element.size(), position);
    return config;
}

}  // namespace

TEST(CoreCfgZavRoundTripTest, AValueTheFileCannotCarryIsRefusedAtTheRequestAndTheSavedFileLoads)
{
    CoreDataFolder folder;
    RunningCalibration calibration(folder);
    const std::string channel = calibration.Start();
    ASSERT_FALSE(channel.empty()) << calibration.Core().Output();
    CalibrationGui& gui = calibration.Gui();

    // q is kept as a whole 32-bit number: truncated within that range, refused beyond it.
    const pb::SuccessResponse tooLarge = gui.SetKQ(channel, 0.01, 3e9);
    EXPECT_FALSE(tooLarge.wasactionsuccessful());
    EXPECT_NE(std::string::npos, ReasonOf(tooLarge).find("whole number")) << ReasonOf(tooLarge);
    EXPECT_TRUE(gui.SetKQ(channel, 0.01, -2147483648.5).wasactionsuccessful());

    // A refused note says what is wrong with it.
    struct Case {
        const char* legend;
        std::string note;
        bool accepted;
        const char* reason;
    };
    const Case kCases[] = {{"a blank", " ", false, "the note holds blanks alone"},
                           {"blanks, tabs and line ends", " \t\r\n ", false, "the note holds blanks alone"},
                           {"an empty note", "", false, "the note is empty"},
                           {"a control character", "a\x01" "b", false, "the note holds control characters"},
                           {"a note with blanks around it", "  checked  ", true, ""},
                           {"a note of two lines", "first\r\nsecond", true, ""}};
    for (const Case& noteCase : kCases) {
        const pb::SuccessResponse answer = gui.SetNotes(noteCase.note);
        EXPECT_EQ(noteCase.accepted, answer.wasactionsuccessful()) << noteCase.legend << ": " << ReasonOf(answer);
        if (!noteCase.accepted) {
            for (const char* words : {"Cannot set CalibrationNotes - ", noteCase.reason})
                EXPECT_NE(std::string::npos, ReasonOf(answer).find(words))
                    << noteCase.legend << ": " << ReasonOf(answer);
        }
        const pb::SuccessResponse saved = gui.Save();
        EXPECT_TRUE(saved.wasactionsuccessful()) << noteCase.legend << ": " << ReasonOf(saved);
        ExpectLoadsInEveryCoreOfTheFolder(folder, std::string("after a save with ") + noteCase.legend);
    }
    calibration.StopAndQuit();
    ExpectFreshCoresStart(folder);
}

TEST(CoreCfgZavRoundTripTest, ASaveTheLoaderWouldRefuseKeepsTheOldFileAndSaysTheLoadersReason)
{
    CoreDataFolder folder;
    RunningCalibration calibration(folder);
    ASSERT_FALSE(calibration.Start().empty()) << calibration.Core().Output();
    // While the core calibrates, someone edits the file into one that no core can load.
    const std::string original = folder.ReadConfig();
    const std::string edited = WithUsedCalibrationIrcPosition(original, "5");
    ASSERT_NE(original, edited);
    folder.WriteConfig(edited);

    const pb::SuccessResponse saved = calibration.Gui().Save();
    EXPECT_FALSE(saved.wasactionsuccessful());
    EXPECT_NE(std::string::npos, ReasonOf(saved).find("would not load")) << ReasonOf(saved);
    EXPECT_NE(std::string::npos, ReasonOf(saved).find("IrcPosition")) << ReasonOf(saved);
    EXPECT_EQ(edited, folder.ReadConfig()) << "the refused save leaves the file as it was";
    EXPECT_TRUE(StagedReplacementsIn(folder.Path("measurement")).empty());

    // Mended by hand, the file takes the next save.
    folder.WriteConfig(original);
    const pb::SuccessResponse savedAgain = calibration.Gui().Save();
    EXPECT_TRUE(savedAgain.wasactionsuccessful()) << ReasonOf(savedAgain);
    ExpectLoadsInEveryCoreOfTheFolder(folder, "after the save of the mended file");
    calibration.StopAndQuit();
}

// A disk that cannot take the file (the size limit stands for a full disk): the save is refused with the
// system's reason, and the file stays as it was until the disk has room again.
TEST(CoreCfgZavRoundTripTest, ASaveTheDiskCannotTakeKeepsTheOldFileAndSaysTheSystemsReason)
{
    const long long roomyDiskBytes = 1LL << 30;
    CoreDataFolder folder;
    RunningCalibration calibration(folder, roomyDiskBytes);
    ASSERT_FALSE(calibration.Start().empty()) << calibration.Core().Output();
    const std::string original = folder.ReadConfig();
    ASSERT_TRUE(calibration.Core().ChangeFileSizeLimit(static_cast<long long>(original.size()) / 2));

    const pb::SuccessResponse saved = calibration.Gui().Save();
    EXPECT_FALSE(saved.wasactionsuccessful());
    for (const std::string& words : {"Cannot save '" + folder.ConfigPath() + "'!", std::string("File too large")})
        EXPECT_NE(std::string::npos, ReasonOf(saved).find(words)) << ReasonOf(saved);
    EXPECT_EQ(original, folder.ReadConfig()) << "the refused save leaves the file as it was";

    ASSERT_TRUE(calibration.Core().ChangeFileSizeLimit(roomyDiskBytes));
    const pb::SuccessResponse savedAgain = calibration.Gui().Save();
    EXPECT_TRUE(savedAgain.wasactionsuccessful()) << ReasonOf(savedAgain);
    ExpectLoadsInEveryCoreOfTheFolder(folder, "after the save with room on the disk");
    calibration.StopAndQuit();
}

TEST(CoreCfgZavRoundTripTest, WhateverTheCalibrationGuiSendsTheSavedFileLoadsInFreshCores)
{
    CoreDataFolder folder;
    RunningCalibration calibration(folder);
    const std::string channel = calibration.Start();
    ASSERT_FALSE(channel.empty()) << calibration.Core().Output();
    CalibrationFuzz fuzz(channel);
    int saves = 0;
    for (int round = 0; round < kFuzzRounds && !::testing::Test::HasFailure(); ++round) {
        fuzz.SendOne(calibration.Gui());
        const pb::SuccessResponse saved = calibration.Gui().Save();
        saves += saved.wasactionsuccessful() ? 1 : 0;
        ExpectLoadsInEveryCoreOfTheFolder(folder, "after round " + std::to_string(round));
    }
    // Many rounds store a value the file can carry: the property is about files that were written. How many
    // depends on the live values that ComputeK and ComputeQ take (43 to 79 of 120 seen), so the bound only
    // makes sure the rounds wrote files at all.
    EXPECT_GT(saves, kFuzzRounds / 4);
    calibration.StopAndQuit();
    ExpectFreshCoresStart(folder);
}

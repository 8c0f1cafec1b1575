// The real program in calibration mode saves the calibration into cfg_zav.xml under the name the
// configuration gives it, whatever characters the name holds, and never into another calibration whose name
// merely begins the same.
#include "support/RealCore.h"

#include "messages/CalibrationApp.pb.h"

#include <pugixml.hpp>

#include <fstream>
#include <iostream>
#include <string>

using namespace realcore;

namespace {

pugi::xml_node CalibrationNamed(const pugi::xml_document& document, const std::string& name)
{
    const pugi::xml_node list = document.child("CFGZAVvNET").child("Segment").child("CalibrationList");
    for (pugi::xml_node calibration : list.children("Calibration"))
        if (name == calibration.child_value("Name"))
            return calibration;
    return pugi::xml_node();
}

pb::SuccessResponse StartCalibrationAndSave(GuiOperator& gui)
{
    pb::CommandStartCalibration start;
    start.set_segment("TVK");
    start.set_calibration("");
    gui.Command(pb::mc_CommandStartCalibration, start);
    pb::CommandSaveCfgZav save;
    return gui.Command(pb::mc_CommandSaveCfgZav, save);
}

// What the process has mapped: its mappings and their address space in kB (VmSize).
struct Mapped {
    int mappings = 0;
    long long kilobytes = 0;
};

Mapped MappedBy(pid_t pid)
{
    Mapped mapped;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        ++mapped.mappings;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            mapped.kilobytes = std::stoll(line.substr(7));
    return mapped;
}

}  // namespace

// Each save checks the file by building the models that load it, each with its rings: when the save is done,
// every page they mapped is given back, so that a calibration core saved again and again maps no more.
TEST(CoreCalibrationSaveTest, SavesAgainAndAgainLeaveNothingMapped)
{
    constexpr int kSaves = 50;
    // Room for what the process's own allocator keeps; a ring's end left mapped took some 0.6 MB, four a save.
    constexpr long long kLeastLeftKb = 40 * 1024;
    CoreDataFolder folder;
    CoreProcess core(folder, "/calib");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(StartCalibrationAndSave(gui).wasactionsuccessful());
    const Mapped afterOne = MappedBy(core.Pid());
    for (int save = 1; save < kSaves; ++save) {
        const pb::SuccessResponse saved = gui.Command(pb::mc_CommandSaveCfgZav, pb::CommandSaveCfgZav());
        ASSERT_TRUE(saved.wasactionsuccessful()) << "save " << save << ": " << saved.failurereason().msgid();
    }
    const Mapped afterAll = MappedBy(core.Pid());
    std::cout << "[ mapped ] after 1 save " << afterOne.mappings << " mappings, " << afterOne.kilobytes
              << " kB; after " << kSaves << " " << afterAll.mappings << " mappings, " << afterAll.kilobytes << " kB"
              << std::endl;
    EXPECT_LE(afterAll.mappings, afterOne.mappings + 10);
    EXPECT_LE(afterAll.kilobytes, afterOne.kilobytes + kLeastLeftKb);
    gui.CommandUntilAccepted(pb::mc_CommandStopCalibration, pb::CommandStopCalibration());
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

TEST(CoreCalibrationSaveTest, TheUsedCalibrationIsSavedWhateverQuotesItsNameHolds)
{
    CoreDataFolder folder;
    // The used calibration is called O'Brien "1"; a spare one listed before it is called O'Brien "1" spare.
    const std::string used = "O'Brien \"1\"";
    const std::string spare = used + " spare";
    std::string text = folder.ReadConfig();
    const std::size_t begin = text.find("            <Calibration>");
    const std::size_t end = text.find("        </CalibrationList>");
    ASSERT_NE(std::string::npos, begin);
    ASSERT_NE(std::string::npos, end);
    std::string spareBlock = text.substr(begin, end - begin);
    spareBlock.replace(spareBlock.find("<Name>Default</Name>"), 20, "<Name>O'Brien &quot;1&quot; spare</Name>");
    text.insert(begin, spareBlock);
    text.replace(text.find("<UsedCalibration>Default<"), 25, "<UsedCalibration>O'Brien &quot;1&quot;<");
    text.replace(text.find("<Name>Default</Name>"), 20, "<Name>O'Brien &quot;1&quot;</Name>");
    folder.WriteConfig(text);

    CoreProcess core(folder, "/calib");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    const pb::SuccessResponse saved = StartCalibrationAndSave(gui);
    EXPECT_TRUE(saved.wasactionsuccessful()) << saved.failurereason().msgid();

    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(folder.ConfigPath().c_str()));
    const pugi::xml_node usedCalibration = CalibrationNamed(document, used);
    const pugi::xml_node spareCalibration = CalibrationNamed(document, spare);
    ASSERT_TRUE(usedCalibration && spareCalibration) << folder.ReadConfig();
    EXPECT_STRNE("2026-01-01", usedCalibration.child_value("Date")) << "the save dates the used calibration";
    EXPECT_STREQ("2026-01-01", spareCalibration.child_value("Date")) << "the spare calibration stays as it was";
    gui.CommandUntilAccepted(pb::mc_CommandStopCalibration, pb::CommandStopCalibration());
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

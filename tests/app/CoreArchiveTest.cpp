// What the stop of a run packs into the measurement's archives: the files of the folder the run wrote, and no
// bytes of a file outside it. A file of the folder that another name outside shares (a hard link made while
// the run went on) is left out, and the operator is told which.
#include "support/CoreView.h"
#include "support/RealCore.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Zip/ZipArchive.h>

#include <fstream>
#include <string>
#include <unistd.h>

using namespace realcore;

namespace {

// The archive beside the measurement: the folder "TVK_<stamp>" is archived as "<stamp>.<archive>".
std::string ArchivePathOf(const std::string& measurement, const std::string& archive)
{
    const Poco::Path folder(measurement);
    const std::string name = folder.getFileName();
    return folder.parent().toString() + name.substr(name.find('_') + 1) + "." + archive;
}

}  // namespace

TEST(CoreArchiveTest, AFileThatSharesItsBytesWithANameOutsideIsLeftOutOfTheArchiveAndTheOperatorTold)
{
    CoreDataFolder folder;
    // Every plain file of the measurement goes into the archive TVK.
    folder.ReplaceInConfig("<ArchiveAll>0</ArchiveAll>", "<ArchiveAll>1</ArchiveAll>");
    const std::string outside = folder.Path("outside-secret.txt");
    const std::string secret = "bytes of a file outside the measurement";
    CoreDataFolder::WriteText(outside, secret);
    std::string measurement;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        gui.HwUp();
        gui.StartMeasurement();
        const std::string name = CoreView::Take(gui, folder, false).measurementName;
        ASSERT_FALSE(name.empty());
        ASSERT_TRUE(gui.WaitForAStepRecord());
        measurement = folder.Path("data/" + name);
        // Another process makes the measurement's notes a second name of the file outside.
        const std::string notes = measurement + "/Notes.txt";
        ASSERT_EQ(0, ::unlink(notes.c_str()));
        ASSERT_EQ(0, ::link(outside.c_str(), notes.c_str()));
        gui.StopMeasurement();
        EXPECT_TRUE(gui.WaitUntilTold("Files of the measurement were not archived")) << gui.NotificationText();
        EXPECT_TRUE(gui.WasTold("'Notes.txt' is not packed into 'TVK'")) << gui.NotificationText();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    EXPECT_EQ(secret, CoreDataFolder::ReadText(outside));
    const std::string archivePath = ArchivePathOf(measurement, "TVK");
    std::ifstream stream(archivePath, std::ios::binary);
    ASSERT_TRUE(stream.good()) << "no archive " << archivePath;
    const Poco::Zip::ZipArchive archive(stream);
    const std::string name = Poco::Path(measurement).getFileName();
    EXPECT_EQ(archive.headerEnd(), archive.findHeader(name + "/Notes.txt")) << "the file outside was packed";
    int packed = 0;
    for (Poco::DirectoryIterator it(measurement), end; it != end; ++it) {
        if (it.name() == "Notes.txt")
            continue;
        ++packed;
        EXPECT_NE(archive.headerEnd(), archive.findHeader(name + "/" + it.name())) << it.name() << " is not packed";
    }
    EXPECT_EQ(packed, std::distance(archive.headerBegin(), archive.headerEnd()));
}

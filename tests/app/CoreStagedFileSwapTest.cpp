// A replay puts in place only the files it wrote. A staged file swapped, at the very moment of its rename
// into place, for a hard link to a file outside the data folder or for a symbolic link to it is not put in
// place: the batch processor tells the failure and ends non-zero, every stored file stays as it was (those
// renamed into place before the swap are put back), no stored file is a name of the outside file, and the
// outside file is neither written nor renamed.
#include "support/BatchRun.h"
#include "support/FolderListing.h"
#include "support/RealCore.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>

using namespace realcore;

namespace {

const char* const kOutsideText = "a file of another user, outside the data folder\n";

// A batch processor whose first rename of the named staged file first swaps it for a link to the target.
std::map<std::string, std::string> SwappedAsRenamed(const std::string& stagedName, const char* link,
                                                    const std::string& target)
{
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", TVK_SWAP_AT_RENAME},
            {"TVK_TEST_SWAP_WHEN_RENAMED", stagedName},
            {"TVK_TEST_SWAP_LINK", link},
            {"TVK_TEST_SWAP_TARGET", target},
            // The address sanitizer wants its runtime first among the libraries; the preloaded one uses none.
            {"ASAN_OPTIONS",
             std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
}

FolderListing StoredFiles(const std::string& folder)
{
    FolderListing listing = ListFolder(folder);
    // The folder's own time moves with the staged files made and removed.
    listing.erase(".");
    return listing;
}

struct stat StatusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &status)) << path;
    return status;
}

void ExpectNoNameOf(const std::string& folder, const struct stat& outside)
{
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        struct stat status {};
        const bool named = ::stat(it.path().toString().c_str(), &status) == 0 && status.st_dev == outside.st_dev &&
                           status.st_ino == outside.st_ino;
        EXPECT_FALSE(named) << it.name() << " names the outside file";
    }
}

}  // namespace

TEST(CoreStagedFileSwapTest, AStagedFileSwappedForALinkAsItIsRenamedIsNotPutInPlace)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const std::string outside = folder.Path("outside.txt");
    CoreDataFolder::WriteText(outside, kOutsideText);
    const struct stat outsideBefore = StatusOf(outside);
    const struct {
        const char* legend;
        const char* link;
        const char* stagedName;  // the staged file swapped; a set puts its files in place in the order of names
    } cases[] = {
        {"a hard link, after the signal files took their places", "hard", "events.xml.tmp"},
        {"a symbolic link, the last file of the set", "symbolic", "header.xml.tmp"},
        {"a hard link, the first file of the set", "hard", "Signal_Altitude.dat.tmp"},
    };
    int suffix = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const std::string copy = folder.Path("data/" + CopyOf(folder, measurement, "_s" + std::to_string(++suffix)));
        const FolderListing before = StoredFiles(copy);

        const BatchRun batch = RunBatch(folder, {"/input:" + Poco::Path(copy).getFileName()},
                                        SwappedAsRenamed(test.stagedName, test.link, outside));

        EXPECT_NE(0, batch.exitCode) << batch.errors << batch.output;
        EXPECT_NE(std::string::npos, batch.errors.find("is not the file the replay wrote")) << batch.errors;
        EXPECT_NE(std::string::npos, batch.errors.find("the stored files of " + copy + " stay as they were"))
            << batch.errors;
        EXPECT_EQ("", ListingChanges(before, StoredFiles(copy)));
        ExpectNoNameOf(copy, outsideBefore);
        const struct stat outsideAfter = StatusOf(outside);
        EXPECT_EQ(outsideBefore.st_ino, outsideAfter.st_ino) << "the outside file was renamed";
        EXPECT_EQ(1u, outsideAfter.st_nlink) << "the outside file keeps a name the replay gave it";
        EXPECT_EQ(kOutsideText, CoreDataFolder::ReadText(outside)) << "the outside file was written";
    }
}

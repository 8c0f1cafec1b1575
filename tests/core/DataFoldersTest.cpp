/*
 * Pins down how the paths of the working folders are built, how the names below a folder are split
 * off, which missing folder is reported, and how codes and numbers become text. The path tests
 * compare text only, while the missing-folder test creates real directories under a temporary root
 * and clears them between rows. Tables hold most of the path cases, and a failure prints the row's
 * paths or legend.
 */
#include "core/DataFolders.h"
#include "core/NormalPath.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DataFolders, FolderPathsPerMode)
{
    EXPECT_EQ("/d/log/", GetLogDir("/d"));
    // The root may come with or without its closing slash: "/d/" must not give "/d//data/".
    EXPECT_EQ("/d/data/", GetDataDir("/d/"));
    EXPECT_EQ("/d/postprocess/cfg_zav.xml", GetCfgZavPath("/d", EVAL));
    EXPECT_EQ("/d/postprocess/cfg_zav.xml", GetCfgZavPath("/d", PROC));
    EXPECT_EQ("/d/measurement/cfg_zav.xml", GetCfgZavPath("/d", CALIB));
    EXPECT_EQ("/d/measurement/cfg_zav.xml", GetCfgZavPath("/d", MEAS));
    // 7 is none of the four run modes here, and it falls back to the postprocess folder instead of
    // failing.
    EXPECT_EQ("/d/postprocess/", GetModeDataDir("/d", 7));
}

TEST(DataFolders, TheNamesOfAFolderBelowAnotherAreTakenFromTheText)
{
    // Paths are normalised before they are compared. In the second row the doubled slash and "."
    // vanish and "sub/.." cancels out, leaving data and TVK_1. A ".." that climbs out of the
    // folder, equal paths, and a relative path against an absolute folder all give an empty list.
    const struct {
        const char* path;
        const char* folder;
        std::vector<std::string> below;  // empty: not strictly below
    } rows[] = {
        {"/d/data/TVK_1/", "/d/", {"data", "TVK_1"}},
        {"/d//data/./sub/../TVK_1", "/d", {"data", "TVK_1"}},
        {"d/data/TVK_1", "d", {"data", "TVK_1"}},
        {"data/TVK_1", ".", {"data", "TVK_1"}},
        {"/d/data/", "/d/data", {}},
        {"/d/data/../../e/x", "/d", {}},
        {"/e/data/TVK_1", "/d", {}},
        {"d/data/TVK_1", "/d", {}},
        {"../d/data", "..", {"d", "data"}},
        {"", "/d", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.below, NormalPath::PartsBelow(row.path, row.folder)) << row.path << " below " << row.folder;
}

TEST(DataFolders, FindMissingWorkDirChecksInOrderAndPerMode)
{
    Poco::TemporaryFile root;
    const std::string path = root.path();
    struct Row {
        const char* legend;
        std::vector<const char*> present;
        int32_t mode;
        std::string missing;  // relative to the root; "-" for the root itself, "" when all exist
    };
    const std::vector<Row> rows = {
        {"no root", {}, MEAS, "-"},
        {"log and temp missing", {"data", "lib", "measurement"}, MEAS, "log/"},
        {"measurement core needs measurement", {"log", "data", "lib", "temp", "postprocess"}, MEAS, "measurement/"},
        {"batch needs postprocess only", {"log", "data", "lib", "temp", "measurement"}, PROC, "postprocess/"},
        {"batch complete without measurement", {"log", "data", "lib", "temp", "postprocess"}, PROC, ""},
        {"measurement complete without postprocess", {"log", "data", "lib", "temp", "measurement"}, CALIB, ""},
        {"unknown mode checks neither mode folder", {"log", "data", "lib", "temp"}, 7, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // The rows share one root, so folders left by the row before would hide a missing one.
        if (Poco::File(path).exists())
            Poco::File(path).remove(true);
        if (row.missing != "-")
            Poco::File(path).createDirectories();
        for (const char* folder : row.present)
            Poco::File(path + "/" + folder).createDirectories();
        // A missing root is reported as passed in, a missing subfolder with a closing slash, and a
        // complete set as an empty string.
        const std::string expected = row.missing == "-" ? path : (row.missing.empty() ? "" : path + "/" + row.missing);
        EXPECT_EQ(expected, FindMissingWorkDir(path, row.mode));
    }
}

TEST(EnumTexts, TextsAndHex)
{
    EXPECT_EQ("CALIB", RunModeToText(CALIB));
    EXPECT_EQ("Unknown", RunModeToText(7));
    EXPECT_EQ("CRITICAL", StatusLevelToText(2));
    EXPECT_EQ("Unknown", StatusLevelToText(3));
    EXPECT_EQ("LineSegmentArray", SignalDataTypeToText(7));
    EXPECT_EQ("BinaryData", SignalDataTypeToText(9));
    EXPECT_EQ("Unknown", SignalDataTypeToText(10));
    EXPECT_EQ("Continuos", MeasurementModeToText(1));
    EXPECT_EQ("Autocalibration", MeasurementModeToText(2));
    EXPECT_EQ("Unknown", MeasurementModeToText(0));
    EXPECT_EQ("00FF", FormatHex(255, 4));
    // The width is a minimum: 300 needs three digits and keeps them, while 255 at width 4 is
    // padded to 00FF.
    EXPECT_EQ("12C", FormatHex(300, 2));
    EXPECT_EQ("A", FormatHex(10, 1));
}

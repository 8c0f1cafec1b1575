/*
 * Gives a benchmark a throwaway data folder that cores can run on without touching the shipped
 * one. The constructor copies the shipped folder under a temporary name, the other methods build
 * their paths from that root, and the destructor deletes the copy or prints where it was kept. The
 * configuration edit changes only the copy.
 */
#include "BenchDataFolder.h"

#include "support/FastTrolleyConfig.h"
#include "support/MeasurementFolders.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

BenchDataFolder::BenchDataFolder(const std::string& shippedFolder)
    : m_root(Poco::TemporaryFile::tempName() + "-tvk-bench")
{
    Poco::File(shippedFolder).copyTo(m_root);
    Poco::File(Path("locks")).createDirectories();
}

BenchDataFolder::~BenchDataFolder()
{
    if (std::getenv("TVK_KEEP_BENCH_DATA") == nullptr)
        Poco::File(m_root).remove(true);
    else
        std::printf("core bench: kept %s\n", m_root.c_str());
}

std::map<std::string, std::string> BenchDataFolder::CoreEnvironment() const
{
    return {{"TVK_LOCK_DIR", Path("locks")}};
}

bool BenchDataFolder::MakeTrolleyFast() const
{
    const std::string configPath = Path("measurement/cfg_zav.xml");
    std::string text = ReadText(configPath);
    std::string missing;
    // The text is edited in memory first, so a failed edit returns before the file is opened for
    // truncation and leaves it as it was.
    if (!realcore::MakeTrolleyFast(text, missing)) {
        std::fprintf(stderr, "core bench: no %s in %s\n", missing.c_str(), configPath.c_str());
        return false;
    }
    std::ofstream(configPath, std::ios::binary | std::ios::trunc) << text;
    return true;
}

std::vector<std::string> BenchDataFolder::Measurements() const
{
    return MeasurementFolders(Path("data"));
}

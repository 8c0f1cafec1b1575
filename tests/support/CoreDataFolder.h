// A fresh copy of the shipped data folder (data/default) in a temporary folder, for tests that start the
// real TVK-Core on it. The tests change the copy's cfg_zav.xml the way a user would, by editing its text:
// point a device at a fake peer, change a setting. The copy is removed at the end unless the environment
// variable TVK_KEEP_TEST_DATA is set, so that a failed run can be looked at.
#pragma once

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include "MeasurementFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace realcore {

class CoreDataFolder {
public:
    CoreDataFolder() : CoreDataFolder(Poco::TemporaryFile::tempName()) {}
    // A copy at a path of the test's choosing, e.g. inside another data folder.
    explicit CoreDataFolder(const std::string& root) : m_root(root)
    {
        Poco::File(ShippedFolder()).copyTo(m_root);
        Poco::File(LockFolder()).createDirectories();
    }
    ~CoreDataFolder()
    {
        if (std::getenv("TVK_KEEP_TEST_DATA") == nullptr)
            Poco::File(m_root).remove(true);
    }
    CoreDataFolder(const CoreDataFolder&) = delete;
    CoreDataFolder& operator=(const CoreDataFolder&) = delete;

    static std::string ShippedFolder()
    {
        const char* source = std::getenv("TVK_SOURCE_DIR");
        return std::string(source != nullptr ? source : TVK_REPO_DIR) + "/data/default";
    }

    const std::string& Root() const { return m_root; }
    // The folder for the core's single-instance locks: each test's cores lock apart from other tests'.
    std::string LockFolder() const { return m_root + "/locks"; }
    std::string Path(const std::string& relativePath) const { return m_root + "/" + relativePath; }

    // The configuration of a mode folder: "measurement" (measurement and calibration core) or "postprocess".
    std::string ConfigPath(const std::string& modeFolder = "measurement") const
    {
        return Path(modeFolder + "/cfg_zav.xml");
    }
    std::string ReadConfig(const std::string& modeFolder = "measurement") const { return ReadText(ConfigPath(modeFolder)); }
    void WriteConfig(const std::string& text, const std::string& modeFolder = "measurement") const
    {
        WriteText(ConfigPath(modeFolder), text);
    }

    // Replaces the first occurrence of a text in a mode folder's configuration; fails the test when the text
    // is not there, so that a test never runs on a configuration it did not mean.
    void ReplaceInConfig(const std::string& from, const std::string& to, const std::string& modeFolder = "measurement") const
    {
        std::string text = ReadConfig(modeFolder);
        const std::size_t at = text.find(from);
        ASSERT_NE(std::string::npos, at) << "'" << from << "' is not in " << ConfigPath(modeFolder);
        text.replace(at, from.size(), to);
        WriteConfig(text, modeFolder);
    }

    // Replaces the whole <ConnectionInfo ... Name="device" ...>...</ConnectionInfo> element of a device.
    void SetConnection(const std::string& device, const std::string& connectionInfoElement,
                       const std::string& modeFolder = "measurement") const
    {
        std::string text = ReadConfig(modeFolder);
        const std::size_t name = text.find("Name=\"" + device + "\"");
        ASSERT_NE(std::string::npos, name) << "no connection of " << device << " in " << ConfigPath(modeFolder);
        const std::size_t begin = text.rfind("<ConnectionInfo", name);
        const std::string closing = "</ConnectionInfo>";
        const std::size_t end = text.find(closing, name);
        ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
        text.replace(begin, end + closing.size() - begin, connectionInfoElement);
        WriteConfig(text, modeFolder);
    }

    // The measurement folders in data/, sorted by name (a measurement's folder name starts with its date).
    std::vector<std::string> Measurements() const { return MeasurementFolders(Path("data")); }

    // The paths of the cores' main logs ("TVK-Core-<mode>.<yyyymmdd_hhmmss>.log" in log/, or with "_2", "_3",
    // ... after the time for a later start within the same second; not a device's log such as
    // "TVK-Core-MEAS.BRX.<stamp>.log"), oldest first.
    std::vector<std::string> MainLogs(const std::string& mode = "MEAS") const
    {
        const std::regex mainLog("TVK-Core-" + mode + "\\.[0-9]{8}_[0-9]{6}(_[0-9]+)?\\.log");
        std::vector<std::string> logs;
        for (Poco::DirectoryIterator it(Path("log")), end; it != end; ++it)
            if (std::regex_match(it.name(), mainLog))
                logs.push_back(it.path().toString());
        std::sort(logs.begin(), logs.end());
        return logs;
    }
    // The text of the cores' main logs, oldest first; empty when there is none.
    std::string MainLogText(const std::string& mode = "MEAS") const
    {
        std::string text;
        for (const std::string& log : MainLogs(mode))
            text += ReadText(log);
        return text;
    }

    static std::string ReadText(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

private:
    std::string m_root;
};

}  // namespace realcore

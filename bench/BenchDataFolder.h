// A fresh copy of the shipped data folder (every device simulated) for the cores one part of the core
// benchmark starts, with a lock folder of its own so that they start beside any other core on the machine.
// Removed at the end unless TVK_KEEP_BENCH_DATA is set.
#pragma once

#include <map>
#include <string>
#include <vector>

class BenchDataFolder {
public:
    explicit BenchDataFolder(const std::string& shippedFolder);
    ~BenchDataFolder();
    BenchDataFolder(const BenchDataFolder&) = delete;
    BenchDataFolder& operator=(const BenchDataFolder&) = delete;

    const std::string& Root() const { return m_root; }
    std::string Path(const std::string& relativePath) const { return m_root + "/" + relativePath; }
    // What every core started on this folder needs in its environment (its lock folder).
    std::map<std::string, std::string> CoreEnvironment() const;

    // Makes the simulated trolley of the measurement core many times faster (40 steps a second); false, saying
    // so on standard error, when the configuration is not the shipped one.
    bool MakeTrolleyFast() const;
    // The measurement folders in data/, sorted by name.
    std::vector<std::string> Measurements() const;

private:
    std::string m_root;
};

// Raw dump of the bytes one device thread receives during a measurement, for diagnosis: every block
// handed to Save lands in "Channels_<device>_dump.dat" in the measurement's data directory exactly as
// received, flushed at once so the file is complete up to the last block even after an abrupt stop.
// Nothing in the system reads a dump back. Each dump belongs to one device thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Poco {
class BinaryWriter;
class Logger;
}  // namespace Poco

class CDataFileOutputStream;
class CDataModel;

class CSaverDump {
public:
    static constexpr int kSeparatorCapacityBytes = 255;

    CSaverDump();
    virtual ~CSaverDump();
    CSaverDump(const CSaverDump&) = delete;
    CSaverDump& operator=(const CSaverDump&) = delete;

    // Keeps the device name and the data model; a null data model raises ZavSaverException
    // "SaverDump - Init - incorrect pointer" (the device name stays set).
    virtual void Init(CDataModel* dataModel, const std::string& deviceName);
    // Appends the bytes, then the separator when one is set, and flushes. Nothing before Open.
    // A write failure raises ZavSaverException "SaverDump - Save".
    virtual void Save(const void* bytes, int count);
    virtual void Open() { CreateFile(); }
    // Closes the file; a failure raises ZavSaverException "SaverDump - Finish - " with the cause nested.
    virtual void Finish();
    virtual std::string GetFileName() const { return m_filePath; }
    // Creates the file in the measurement's data directory (which must exist), cutting an existing dump
    // of the same device; a failure raises ZavSaverException "SaverDump::CreateFile" with the cause nested.
    virtual void CreateFile();
    virtual std::string GetName() const { return m_deviceName; }
    virtual void SetLogger(Poco::Logger* logger) { m_logger = logger; }
    // The logger set, else "ZavLogger", looked up and kept.
    virtual Poco::Logger& GetLogger();

    // The block written after every saved block; up to kSeparatorCapacityBytes bytes, longer blocks are cut.
    void SetSeparator(const void* bytes, int count);
    // Nothing follows the saved blocks (what the device threads want).
    void ClearSeparator() { SeparatorSize = 0; }

    // The separator is open to the saver's user, who may clear it.
    std::array<uint8_t, kSeparatorCapacityBytes> Separator{};
    int SeparatorSize = 0;

private:
    // Empties both names, clears the data model and the logger, deletes the writer.
    void Reset();
    void CloseStream();

    std::string m_deviceName;
    std::string m_filePath;
    Poco::Logger* m_logger = nullptr;
    CDataModel* m_dataModel = nullptr;
    std::unique_ptr<CDataFileOutputStream> m_stream;
    std::unique_ptr<Poco::BinaryWriter> m_writer;
};

// The GUI's event file of a measurement (Channel_TVK_GUI01_event_000.dat): after the head, one record per event
// of the size the head names, each the event's text followed by NULs; read as a plain reader of the format reads
// it, and rewritten record by record as a test builds a folder another writer would have left.
#pragma once

#include "CoreDataFolder.h"
#include "StoredDataFiles.h"
#include "StoredEvents.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace realcore {

inline std::string GuiEventFilePath(const std::string& measurement)
{
    return measurement + "/Channel_TVK_GUI01_event_000.dat";
}

// The bytes of one record; 0 when the file holds none.
inline std::size_t GuiEventRecordBytes(const std::string& measurement)
{
    const std::string file = GuiEventFilePath(measurement);
    const int records = RecordsIn(file);
    if (records <= 0)
        return 0;
    return (CoreDataFolder::ReadText(file).size() - kDataFileHeadBytes) / static_cast<std::size_t>(records);
}

// The text of each record, in the file's order; a file without a whole head fails the test.
inline std::vector<std::string> GuiEventRecords(const std::string& measurement)
{
    EXPECT_GE(RecordsIn(GuiEventFilePath(measurement)), 0) << GuiEventFilePath(measurement);
    const std::string text = CoreDataFolder::ReadText(GuiEventFilePath(measurement));
    const std::size_t bytes = GuiEventRecordBytes(measurement);
    std::vector<std::string> records;
    for (std::size_t at = kDataFileHeadBytes; bytes > 0 && at + bytes <= text.size(); at += bytes) {
        const std::string record = text.substr(at, bytes);
        records.push_back(record.substr(0, record.find('\0')));
    }
    return records;
}

// The events of the records, as events.xml's are read.
inline std::vector<ReadEvent> GuiFileEvents(const std::string& measurement)
{
    std::vector<ReadEvent> events;
    for (const std::string& record : GuiEventRecords(measurement)) {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_buffer(record.data(), record.size(), kEventReadOptions)) << record;
        events.push_back(ReadStoredEvent(document.child("Event")));
    }
    return events;
}

// Puts the text in place of record k, NULs after it up to the record's size.
inline void RewriteGuiEventRecord(const std::string& measurement, std::size_t k, const std::string& record)
{
    const std::size_t bytes = GuiEventRecordBytes(measurement);
    ASSERT_GT(bytes, record.size());
    std::string text = CoreDataFolder::ReadText(GuiEventFilePath(measurement));
    ASSERT_LE(kDataFileHeadBytes + (k + 1) * bytes, text.size());
    text.replace(kDataFileHeadBytes + k * bytes, bytes, record + std::string(bytes - record.size(), '\0'));
    CoreDataFolder::WriteText(GuiEventFilePath(measurement), text);
}

// Appends a record of the text, NULs after it up to the record's size, as a core writes an event it accepted.
inline void AppendGuiEventRecord(const std::string& measurement, const std::string& record)
{
    const std::size_t bytes = GuiEventRecordBytes(measurement);
    ASSERT_GT(bytes, record.size());
    const std::string text = CoreDataFolder::ReadText(GuiEventFilePath(measurement));
    CoreDataFolder::WriteText(GuiEventFilePath(measurement), text + record + std::string(bytes - record.size(), '\0'));
}

}  // namespace realcore

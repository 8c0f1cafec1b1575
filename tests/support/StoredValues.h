// The values a measurement folder stores for a signal, read as a reader of the file formats would, without
// the core's loaders: the signal's own file Signal_<symbol>.dat, else the raw values of its channel file
// Channel_<segment>_<device>_<source>_<nnn>.dat (which header.xml names in the signal's Symbol element) through
// the channel's linear calibration k·raw + q as header.xml records it (k 1 and q 0 without one). A signal
// with neither file stores no value.
#pragma once

#include "CoreDataFolder.h"
#include "ServedRecords.h"
#include "StoredDataFiles.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace realcore {

class StoredValues {
public:
    static constexpr const char* kSegment = "TVK";

    explicit StoredValues(const std::string& measurement) : m_measurement(measurement)
    {
        const std::string header = measurement + "/header.xml";
        if (!m_header.load_file(header.c_str()))
            throw std::runtime_error("StoredValues - cannot read " + header);
    }

    // Where the signal's values are stored: the file's name, empty when nowhere.
    std::string FileOf(const std::string& symbol) const
    {
        const std::string own = "Signal_" + symbol + ".dat";
        if (Exists(own))
            return own;
        const pugi::xml_node channel = SymbolElement(symbol);
        if (!channel.attribute("Device"))
            return "";
        const std::string name =
            Poco::format("Channel_%s_%s_%s_%03d.dat", std::string(kSegment), std::string(channel.attribute("Device").value()),
                         std::string(channel.attribute("ChanSource").value()), channel.attribute("ChanNum").as_int());
        return Exists(name) ? name : "";
    }

    // The stored records of the signal, one per step; empty when the signal is stored nowhere.
    std::vector<ServedRecord> Records(const std::string& symbol) const
    {
        const std::string file = FileOf(symbol);
        if (file.empty())
            return {};
        std::vector<ServedRecord> records = ReadDataFile(m_measurement + "/" + file);
        if (file.rfind("Channel_", 0) == 0) {
            double k = 1.0;
            double q = 0.0;
            Calibration(SymbolElement(symbol), k, q);
            for (ServedRecord& record : records)
                for (double& value : record.values)
                    value = k * value + q;
        }
        return records;
    }

    // Every record of a Signal or Channel file by the type, length and record size its head names.
    static std::vector<ServedRecord> ReadDataFile(const std::string& path)
    {
        const std::string bytes = CoreDataFolder::ReadText(path);
        if (bytes.size() < kDataFileHeadBytes)
            throw std::runtime_error(path + " is shorter than its head");
        const std::string head = bytes.substr(0, kDataFileHeadBytes);
        const std::string type = Element(head, "Type");
        const int length = Poco::NumberParser::parse(Element(head, "Length"));
        const int recordBytes = Poco::NumberParser::parse(Element(head, "Bytes"));
        const int elementBytes = length > 0 ? recordBytes / length : 0;
        if (elementBytes <= 0)
            throw std::runtime_error(path + " names no record shape");
        std::vector<ServedRecord> records;
        for (std::size_t at = kDataFileHeadBytes; at + recordBytes <= bytes.size(); at += recordBytes) {
            ServedRecord record;
            for (int i = 0; i < length; ++i)
                record.values.push_back(Number(type, bytes.data() + at + static_cast<std::size_t>(i) * elementBytes));
            records.push_back(record);
        }
        return records;
    }

private:
    bool Exists(const std::string& name) const { return Poco::File(m_measurement + "/" + name).exists(); }

    // The Symbol element that configures the signal in header.xml.
    pugi::xml_node SymbolElement(const std::string& symbol) const
    {
        for (const pugi::xpath_node& found : m_header.select_nodes("//Signal/Symbol"))
            if (symbol == found.node().child_value())
                return found.node();
        return {};
    }

    // k and q of the channel in the calibration the main segment uses; unchanged without such an entry.
    void Calibration(const pugi::xml_node& channel, double& k, double& q) const
    {
        const std::string segment = std::string("//Segment[@Name='") + kSegment + "']";
        const std::string used =
            m_header.select_node((segment + "/Setting/UsedCalibration").c_str()).node().child_value();
        for (const pugi::xpath_node& found : m_header.select_nodes((segment + "/CalibrationList/Calibration").c_str())) {
            if (used != found.node().child_value("Name"))
                continue;
            for (const pugi::xml_node entry : found.node().children("Channel")) {
                const pugi::xml_node number = entry.child("ChanNum");
                if (std::string(number.attribute("Mode").value()) == "KQ" &&
                    std::string(number.attribute("Device").value()) == channel.attribute("Device").value() &&
                    std::string(number.attribute("ChanSource").value()) == channel.attribute("ChanSource").value() &&
                    number.text().as_int() == channel.attribute("ChanNum").as_int()) {
                    k = entry.child("k").text().as_double();
                    q = entry.child("q").text().as_double();
                }
            }
        }
    }

    static std::string Element(const std::string& head, const std::string& name)
    {
        const std::size_t begin = head.find("<" + name + ">");
        const std::size_t end = head.find("</" + name + ">");
        if (begin == std::string::npos || end == std::string::npos)
            throw std::runtime_error("a data file head without <" + name + ">");
        return head.substr(begin + name.size() + 2, end - begin - name.size() - 2);
    }

    template <typename T>
    static double Read(const char* at)
    {
        T value;
        std::memcpy(&value, at, sizeof value);
        return static_cast<double>(value);
    }
    static double Number(const std::string& type, const char* at)
    {
        if (type == "FLOAT64")
            return Read<double>(at);
        if (type == "FLOAT32")
            return Read<float>(at);
        if (type == "INT8")
            return Read<int8_t>(at);
        if (type == "INT16")
            return Read<int16_t>(at);
        if (type == "INT32")
            return Read<int32_t>(at);
        if (type == "INT64")
            return Read<int64_t>(at);
        if (type == "UINT8")
            return Read<uint8_t>(at);
        if (type == "UINT16")
            return Read<uint16_t>(at);
        if (type == "UINT32")
            return Read<uint32_t>(at);
        if (type == "UINT64")
            return Read<uint64_t>(at);
        throw std::runtime_error("a data file of type " + type + " holds no numbers");
    }

    std::string m_measurement;
    pugi::xml_document m_header;
};

// The stored encoder count of each step of the measurement (the card's right wheel, the greatest count of the
// step's samples), as a plain reader of its channel file sees it.
inline std::vector<double> StoredEncoderCounts(const std::string& measurement)
{
    std::vector<double> counts;
    for (const ServedRecord& step : StoredValues::ReadDataFile(measurement + "/Channel_TVK_BRX01_irc_000.dat"))
        counts.push_back(step.values.at(0));
    return counts;
}

}  // namespace realcore

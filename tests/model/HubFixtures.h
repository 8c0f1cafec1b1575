// A data model shaped like the trolley's, small: the four devices, one card channel, the track and
// kilometre signals, the segment "TVK" with a main domain, and a data folder of its own in /tmp.
#pragma once

#include "ModelFixtures.h"

#include "model/Channel.h"
#include "model/DataModel.h"
#include "support/SourceFolder.h"
#include "model/Device.h"
#include "model/Segment.h"
#include "model/Signal.h"

#include "core/DataFolders.h"
#include "core/DataTypeInfo.h"
#include "core/DataVectorInfo.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <fstream>
#include <memory>
#include <string>

namespace hubtest {

// A root folder with the data folder layout, removed with the fixture.
class DataFolder {
public:
    DataFolder() : m_root(Poco::TemporaryFile::tempName())
    {
        for (const char* folder : {"log", "measurement", "postprocess", "data", "lib", "temp"})
            Poco::File(m_root + "/" + folder).createDirectories();
    }
    ~DataFolder() { Poco::File(m_root).remove(true); }
    const std::string& Root() const { return m_root; }
    void Write(const std::string& relativePath, const std::string& text) const
    {
        std::ofstream(m_root + "/" + relativePath, std::ios::binary) << text;
    }

private:
    std::string m_root;
};

class TestTrolleyModel : public CDataModel {
public:
    TestTrolleyModel()
    {
        SystemName = "TVK";
        SystemIdentification = "TVK01";
        // As the trolley reads the constants of its limit table: as numbers, angles for the inclination and
        // lengths for the rest.
        Variables.SetReadAsNumber([](const std::string& name) -> std::optional<UnitKind> {
            if (name.rfind("Limit", 0) != 0)
                return std::nullopt;
            return name.find("Inclination") != std::string::npos ? UnitKind::Angle : UnitKind::Length;
        });
    }

    // Builds what the trolley builds in its Init; the configuration only configures these.
    void Build()
    {
        Devices.SetCapacity(4);
        for (const char* name : {"BRX01", "VNX01", "VNX02", "GPS01"}) {
            auto device = std::make_unique<CDevice>();
            device->Init(std::string(name).substr(0, 3), name, "SIMULFUNC", "TIME", "Hz", 100.0);
            Devices.Add(device.get());
            m_devices.push_back(std::move(device));
        }
        Channels.SetCapacity(8);
        CChannel* cardChannel = new CChannel();  // deleted with the channels the loader creates
        cardChannel->Init("BRX01", "ad", "", 0, RAW_UINT16, Devices);
        Channels.Add(cardChannel);
        Signals.SetCapacity(4);
        for (const char* symbol : {"ln", "km", "ad0"}) {
            auto signal = std::make_unique<CSignal>();
            const bool onCard = std::string(symbol) == "ad0";
            signal->Init(onCard ? "BRX01" : "", onCard ? "ad" : "", "", symbol, symbol, "", "", 0, VALUE_FLOAT64, 2, 1,
                         0, true, &Devices, &Channels, 0);
            signal->InitDataHandler(0, 2, 8 * static_cast<int>(m_signals.size()), 8);
            Signals.Add(signal.get());
            m_signals.push_back(std::move(signal));
        }
        m_layout.Init(4, 64);
        for (const auto& signal : m_signals)
            m_layout.Add(signal->GetDataHandler());
        m_domain = std::make_unique<modeltest::FakeDomain>("TVK", &m_layout);
        m_segment = std::make_unique<CSegment>();
        m_segment->Init("TVK", this, 2);
        m_segment->AddDomain(m_domain.get());
        m_domain->SetSegment(m_segment.get());
        Segments.SetCapacity(2);
        Segments.Add(m_segment.get());
        Domains.SetCapacity(2);
        Domains.Add(m_domain.get());
    }

    // The trolley points the distance keeper at its signals; these tests do not need it.
    void StartDistance() override {}

    modeltest::FakeDomain& Domain() { return *m_domain; }
    CSegment& Segment() { return *m_segment; }

    ~TestTrolleyModel() override
    {
        // Channels come from Build and from the loader; the collections do not own them.
        for (int i = 0; i < Channels.count; ++i)
            delete Channels.items[i];
    }

private:
    std::vector<std::unique_ptr<CDevice>> m_devices;
    std::vector<std::unique_ptr<CSignal>> m_signals;
    CDataVectorInfo m_layout;
    std::unique_ptr<modeltest::FakeDomain> m_domain;
    std::unique_ptr<CSegment> m_segment;
};

// The shipped default configuration.
inline std::string DefaultCfgZav()
{
    std::ifstream file(SourceFolder() + "/tests/model/cfg_zav_hub.xml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace hubtest

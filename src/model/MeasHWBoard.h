// A hardware board of the measuring system, as the Description lists it and the device threads report it.
#pragma once

#include <string>

class CMeasHWBoard {
public:
    virtual ~CMeasHWBoard() = default;

    virtual void Reset();
    virtual void Set(const std::string& name, const std::string& serialNumber, const std::string& version,
                     const std::string& versionDetail);
    virtual std::string GetName() const { return name; }

    std::string name;
    std::string serialNumber;
    std::string version;
    std::string versionDetail;
};

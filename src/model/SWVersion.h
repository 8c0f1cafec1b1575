// A software version of the measurement description: the measuring, processing or evaluation software.
#pragma once

#include <Poco/LocalDateTime.h>

#include <string>

class CSWVersion {
public:
    virtual ~CSWVersion() = default;

    virtual void Reset();
    virtual void Set(const std::string& name, const std::string& version, const std::string& scmVersion,
                     const std::string& date);
    // The ISO 8601 date with its own time-zone offset; a text that is no date raises Poco::SyntaxException.
    virtual Poco::LocalDateTime GetDate() const;

    std::string name;
    std::string version;
    std::string scmVersion;
    std::string date;
};

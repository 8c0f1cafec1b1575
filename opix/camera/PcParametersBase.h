// The PC-side parameter block of a camera: a tree of elements under a root, addressed by parameter paths
// that begin with the PC element. Path failures are logged through the block's source with code 2.
#pragma once

#include "XmlElement.h"

#include <memory>
#include <string>

namespace opix {
class LogSource;
}

namespace prmutils {

class PcParametersBase {
public:
    static constexpr int kPathNotFound = 2;
    static constexpr int kParameterNotFound = 7;

    virtual ~PcParametersBase();

    PcParametersBase(const PcParametersBase&) = delete;
    PcParametersBase& operator=(const PcParametersBase&) = delete;

    virtual void buildParameters();
    // 0, 2 or 7; 0 also when the parameter refused the value.
    virtual int setParameterValue(const std::string& path, const std::string& name, const std::string& value);
    virtual int getParameterStructure(const std::string& path, std::string& xml);
    virtual int getParameterValue(const std::string& path, const std::string& name, std::string& value);
    virtual bool addElement(const std::string& path, XmlElement* element);
    // An empty path gives the root.
    virtual XmlElement* findElement(const std::string& path);

protected:
    PcParametersBase(opix::LogSource* log, void* owner);

    std::unique_ptr<opix::LogSource> m_log;
    void* m_owner;
    XmlElement m_root;

private:
    XmlElement* findParameter(const std::string& path, const std::string& name, int& status);
};

} // namespace prmutils

/*
 * Resolves text paths to elements of the tree, then reads, writes, prints or extends what it
 * finds. Each access by path goes through findElement, which logs the failure itself, so its
 * callers only turn a null result into their own status; a parameter name missing under a valid
 * path is reported by status 7 without a log entry.
 */
#include "PcParametersBase.h"

#include "ParameterPath.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/StringUtils.h"

namespace prmutils {

PcParametersBase::PcParametersBase(opix::LogSource* log, void* owner) : m_log(log), m_owner(owner) {}

PcParametersBase::~PcParametersBase() = default;

void PcParametersBase::buildParameters() {}

// Goes down one level per path element. For a PC element followed by a PARAMETER named port, the
// single turn of the loop asks the root for its child PARAMETER with that name and returns it,
// since no text is left.
XmlElement* PcParametersBase::findElement(const std::string& path)
{
    std::string trimmed = path;
    opix::trim(trimmed);
    if (trimmed.empty())
        return &m_root;
    std::string tag, name, rest;
    if (!parsePathElement(trimmed, tag, name, rest)) {
        m_log->log(kPathNotFound, "Path parsing failed. Path: " + trimmed, opix::ApiLog::SevError);
        return nullptr;
    }
    // Only the tag is compared with the root: a name given on the PC element is parsed but has no
    // effect.
    if (tag != "PC") {
        m_log->log(kPathNotFound, "Path parsing failed. Excpected <PC>..., was:" + trimmed, opix::ApiLog::SevError);
        return nullptr;
    }
    XmlElement* current = &m_root;
    // Without trimming, blanks after the last element would start another turn and fail as an
    // unreadable path.
    opix::trim(rest);
    while (!rest.empty()) {
        std::string remaining;
        if (!parsePathElement(rest, tag, name, remaining)) {
            m_log->log(kPathNotFound, "Path parsing failed. Failed at : " + rest, opix::ApiLog::SevError);
            return nullptr;
        }
        XmlElement* child = current->findChild(tag, name);
        if (child == nullptr) {
            m_log->log(kPathNotFound, "Parameter not found. Failed at:" + rest, opix::ApiLog::SevError);
            return nullptr;
        }
        current = child;
        rest = remaining;
        opix::trim(rest);
    }
    return current;
}

XmlElement* PcParametersBase::findParameter(const std::string& path, const std::string& name, int& status)
{
    XmlElement* element = findElement(path);
    if (element == nullptr) {
        status = kPathNotFound;
        return nullptr;
    }
    XmlElement* parameter = element->findChild("PARAMETER", name);
    status = parameter == nullptr ? kParameterNotFound : 0;
    return parameter;
}

// The output text is written only with status 0; with 2 or 7 it keeps what the caller had in it.
int PcParametersBase::getParameterValue(const std::string& path, const std::string& name, std::string& value)
{
    int status = 0;
    XmlElement* parameter = findParameter(path, name, status);
    if (parameter != nullptr)
        value = parameter->getValue();
    return status;
}

int PcParametersBase::setParameterValue(const std::string& path, const std::string& name, const std::string& value)
{
    int status = 0;
    XmlElement* parameter = findParameter(path, name, status);
    if (parameter != nullptr)
        parameter->setValue(value);
    return status;
}

int PcParametersBase::getParameterStructure(const std::string& path, std::string& xml)
{
    XmlElement* element = findElement(path);
    if (element == nullptr)
        return kPathNotFound;
    xml = element->toXml();
    return 0;
}

// When the result is false, the element was not attached and the tree holds no pointer to it.
bool PcParametersBase::addElement(const std::string& path, XmlElement* element)
{
    XmlElement* parent = findElement(path);
    if (parent == nullptr)
        return false;
    parent->addChild(element);
    return true;
}

} // namespace prmutils

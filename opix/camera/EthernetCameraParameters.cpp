// The parameter operations of the Ethernet camera: paths below ROOT lead either to the camera's own
// parameters (CAMERA, asked over the control protocol) or to the PC parameter block (PC); parameter files
// hold both.
#include "EthernetCameraImpl.h"

#include "CtrlContent.h"
#include "ParameterPath.h"
#include "PcParametersTavol.h"
#include "XmlGetEltParser.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/StringUtils.h"

#include <fstream>

namespace opix {

namespace {
enum class StructurePath { WholeTree, CameraPart, PcPart, Invalid };

// Callers rule out a negative position first: -1 cast to size_t would lie far beyond the path, and
// substr would throw std::out_of_range.
std::string afterPosition(const std::string& path, int position)
{
    return path.substr(static_cast<size_t>(position));
}
} // namespace

// CAMERA is searched for before PC, so a path holding both goes to the camera. A camera path needs
// a connection, while the PC block is asked without one.
int EthernetCameraImpl::getParameterValue(const char* path, const char* name, StringH& value)
{
    if (path == nullptr || name == nullptr)
        return kBadArgument;
    const std::string fullPath = path;
    int camera = prmutils::findElementInPath("CAMERA", fullPath);
    if (camera >= 0) {
        if (!m_connected)
            return kNotConnected;
        std::string text;
        int status = queryParameterValue(afterPosition(fullPath, camera), name, text);
        // The text is handed over whatever the status says, so the caller must look at the status
        // before using the value.
        value.init(text);
        return status;
    }
    int pc = prmutils::findElementInPath("PC", fullPath);
    if (pc < 0)
        return kBadPath;
    std::string text;
    int status = m_pcParameters->getParameterValue(afterPosition(fullPath, pc), name, text);
    value.init(text);
    return status;
}

// Routes like getParameterValue. The two flags go only to the camera branch: for a PC path or a
// refused call they keep whatever the caller put in them.
int EthernetCameraImpl::setParameterValue(const char* path, const char* name, const char* value, bool& flag1,
                                          bool& flag2)
{
    if (path == nullptr || name == nullptr || value == nullptr)
        return kBadArgument;
    const std::string fullPath = path;
    int camera = prmutils::findElementInPath("CAMERA", fullPath);
    if (camera >= 0)
        return sendParameterValue(afterPosition(fullPath, camera), name, value, flag1, flag2);
    int pc = prmutils::findElementInPath("PC", fullPath);
    if (pc >= 0)
        return m_pcParameters->setParameterValue(afterPosition(fullPath, pc), name, value);
    return kBadPath;
}

namespace {
// Peels the path one element at a time: the first must be ROOT, the second CAMERA or PC. subPath
// is written only for those two parts. For ROOT, CAMERA and a child it is what follows CAMERA; for
// ROOT, PC and a child it still starts at PC.
StructurePath classifyStructurePath(const std::string& path, LogSource& log, std::string& subPath)
{
    std::string trimmed = path;
    trim(trimmed);
    if (trimmed.empty())
        return StructurePath::WholeTree;
    std::string tag, name, rest;
    if (!prmutils::parsePathElement(trimmed, tag, name, rest)) {
        log.log(EthernetCameraImpl::kBadPath, "Path parsing failed. Path: " + trimmed, ApiLog::SevError);
        return StructurePath::Invalid;
    }
    if (tag != "ROOT") {
        log.log(EthernetCameraImpl::kBadPath, "Path parsing failed at element: <" + tag + ">", ApiLog::SevError);
        return StructurePath::Invalid;
    }
    trim(rest);
    if (rest.empty())
        return StructurePath::WholeTree;
    std::string next;
    if (!prmutils::parsePathElement(rest, tag, name, next))
        return StructurePath::Invalid;
    if (tag == "CAMERA") {
        subPath = next;
        return StructurePath::CameraPart;
    }
    if (tag == "PC") {
        // The PC block reads its paths from the PC element on, so deeper queries reach its children too.
        subPath = rest;
        return StructurePath::PcPart;
    }
    log.log(EthernetCameraImpl::kBadPath, "Path parsing failed at element: <" + tag + ">", ApiLog::SevError);
    return StructurePath::Invalid;
}
} // namespace

int EthernetCameraImpl::getParameterStructure(const char* path, StringH& xml)
{
    if (path == nullptr)
        return kBadArgument;
    std::string subPath;
    switch (classifyStructurePath(path, *m_logSource, subPath)) {
    case StructurePath::CameraPart: {
        std::string text;
        int status = m_connected ? queryParameterXml(withNul(subPath), text) : static_cast<int>(kNotConnected);
        xml.init(text);
        return status;
    }
    case StructurePath::PcPart: {
        std::string text;
        int status = m_pcParameters->getParameterStructure(subPath, text);
        xml.init(text);
        return status;
    }
    case StructurePath::WholeTree: {
        std::string pcXml;
        m_pcParameters->getParameterStructure("", pcXml);
        std::string cameraXml;
        // Without a connection cameraXml stays empty and the tree holds the PC part alone, still
        // with kOk. With one, a failed camera query returns before xml is touched.
        if (m_connected) {
            int status = queryParameterXml("", cameraXml);
            if (status != kOk)
                return status;
        }
        // The camera's text is cut at its first NUL so that the closing tag does not land behind
        // one; if there is none, find gives npos and substr keeps the whole text.
        xml.init("<ROOT valuetype='CameraObject'>\n" + pcXml + "\n" + cameraXml.substr(0, cameraXml.find('\0')) +
                 "</ROOT>");
        return kOk;
    }
    case StructurePath::Invalid:
        break;
    }
    return kBadPath;
}

int EthernetCameraImpl::fileSaveParameter(const char* filePath)
{
    if (filePath == nullptr)
        return kFileError;
    // The tree is fetched before the file is opened, because trunc empties an existing file: a
    // failed camera query thus leaves the old file as it was.
    StringH tree;
    int status = getParameterStructure("", tree);
    if (status != kOk) {
        m_logSource->log(status, "Error getting parameter structure.", ApiLog::SevError);
        return status;
    }
    std::ofstream file(filePath, std::ios::binary | std::ios::trunc);
    if (!file)
        return kFileError;
    file.write(tree.c_str(), tree.length());
    file.put('\n');
    // Closing flushes the buffered bytes, so the stream state tested next also covers write errors
    // that appear only then, such as a full disk.
    file.close();
    return file ? static_cast<int>(kOk) : static_cast<int>(kFileError);
}

int EthernetCameraImpl::fileLoadParameter(const char* filePath)
{
    if (filePath == nullptr)
        return kFileError;
    std::ifstream file(filePath, std::ios::binary);
    if (!file)
        return kFileError;
    std::string joined;
    std::string line;
    // Line ends become single spaces, so an element may span several lines of the file.
    while (std::getline(file, line))
        joined += line + " ";
    // The loop ends at the end of the file and on a read error alike; bad() tells the error apart.
    if (file.bad())
        return kFileError;

    std::string cameraElement, remaining;
    prmutils::getElement("CAMERA", joined, cameraElement, remaining);
    // The camera part is required, so a file saved while disconnected, which holds the PC part
    // alone, is refused here.
    if (cameraElement.empty())
        return kBadParameterFile;
    bool flag1 = false, flag2 = false;
    if (sendParameterXml(cameraElement, flag1, flag2) != kOk) {
        m_logSource->log(kBadParameterFile, "Couldn't set camera parameters.", ApiLog::SevError);
        return kBadParameterFile;
    }
    std::string pcElement;
    prmutils::getElement("PC", joined, pcElement, remaining);
    if (pcElement.empty())
        m_logSource->log(0, "No pc parameters in file.", ApiLog::SevMessage);
    return kOk;
}

} // namespace opix

#include "DamagedFileCopy.h"

#include "StoragePath.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>

namespace DamagedFileCopy {

namespace {

std::string ReadBytes(const std::string& path)
{
    Poco::FileInputStream stream(path, std::ios::in | std::ios::binary);
    std::string bytes;
    Poco::StreamCopier::copyToString(stream, bytes);
    return bytes;
}

}  // namespace

std::string Keep(const std::string& folder, const std::string& fileName)
{
    const std::string path = StoragePath::Join(folder, fileName);
    const std::string bytes = ReadBytes(path);
    for (int variant = 1;; ++variant) {
        const std::string copyName = fileName + ".damaged" + (variant == 1 ? "" : "." + std::to_string(variant));
        const std::string copyPath = StoragePath::Join(folder, copyName);
        if (!Poco::File(copyPath).exists()) {
            Poco::File(path).copyTo(copyPath);
            return copyName;
        }
        if (ReadBytes(copyPath) == bytes)
            return copyName;
    }
}

}  // namespace DamagedFileCopy

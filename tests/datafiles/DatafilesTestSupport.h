// What the tests of the data files share: whole files of a test's folder, written and read as bytes, and a failure
// as the core tells it.
#pragma once

#include <Poco/Exception.h>

#include <fstream>
#include <iterator>
#include <string>

namespace datafilestest {

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The file's bytes; empty where it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The failure and every failure nested in it, as the core tells them.
inline std::string Told(const Poco::Exception& failure)
{
    std::string text = failure.message();
    for (const Poco::Exception* inner = failure.nested(); inner != nullptr; inner = inner->nested())
        text += " - " + inner->message();
    return text;
}

}  // namespace datafilestest

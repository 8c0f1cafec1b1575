// The environment of a core into which a test preloads a library of its own (LD_PRELOAD) that acts at one of the
// core's file calls, with the library's settings.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace realcore {

inline std::map<std::string, std::string> PreloadedInto(const std::string& library,
                                                        std::map<std::string, std::string> settings)
{
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    settings["LD_PRELOAD"] = library;
    // The address sanitizer wants its runtime first among the libraries; the preloaded one uses none.
    settings["ASAN_OPTIONS"] = std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") +
                               ":verify_asan_link_order=0";
    return settings;
}

// The settings of the preload FailingRead.cpp: the read numbered readNumber (from 1) of the file named fileName,
// made while an entry of the path whilePresent exists, fails; with failure "short" it comes back short, else
// with EIO.
inline std::map<std::string, std::string> FailingReadOf(const std::string& fileName, const std::string& whilePresent,
                                                        const std::string& readNumber = "1",
                                                        const std::string& failure = "")
{
    return {{"TVK_TEST_FAIL_READ_OF", fileName},
            {"TVK_TEST_FAIL_READ_WHILE", whilePresent},
            {"TVK_TEST_FAIL_READ_AT", readNumber},
            {"TVK_TEST_FAIL_READ_AS", failure}};
}

// The settings of the same preload for an open that fails: the open for reading numbered openNumber (from 1) of
// the file named fileName, made while an entry of the path whilePresent exists, fails with the error named
// ("EIO", "EACCES", "EMFILE", "ENFILE", or "ENOENT": the file found by a look at it, then gone at its open).
inline std::map<std::string, std::string> FailingOpenOf(const std::string& fileName, const std::string& whilePresent,
                                                        const std::string& openNumber, const std::string& error)
{
    std::map<std::string, std::string> settings = FailingReadOf(fileName, whilePresent, openNumber, "open");
    settings["TVK_TEST_FAIL_READ_ERROR"] = error;
    return settings;
}

}  // namespace realcore

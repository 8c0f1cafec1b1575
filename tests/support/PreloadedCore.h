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

}  // namespace realcore

// The process-wide list of traits parsers, one of each kind: sensor range, image, world range, 3D world
// range. Made on first use, ended when the library is unloaded.
#pragma once

#include <QDomElement>

#include <memory>
#include <string>
#include <vector>

namespace opix {

class Traits;
class TraitsParser;

class TraitsParserRegistry {
public:
    static TraitsParserRegistry* instance();
    static void destroy();

    // The first parser accepting (tag, version) parses the element; null when none accepts or it yields
    // nothing.
    static Traits* parseTraits(const std::string& tag, const std::string& version, const QDomElement& element);

private:
    TraitsParserRegistry();
    ~TraitsParserRegistry();

    std::vector<std::unique_ptr<TraitsParser>> m_parsers;
};

} // namespace opix

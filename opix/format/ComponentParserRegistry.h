// The process-wide list of component parsers, one of each kind, in a fixed order: the four camera reply
// parsers and the library's own-format parser. Made on first use, ended when the library is unloaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace opix {

class ComponentParser;

class ComponentParserRegistry {
public:
    static ComponentParserRegistry* instance();
    // Called when the library is unloaded.
    static void destroy();

    // The first parser that accepts the (normalised) texts, or null; it stays the registry's.
    ComponentParser* find(const std::string& rootTag, const std::string& valueType, const std::string& name,
                          const std::string& version) const;

private:
    ComponentParserRegistry();
    ~ComponentParserRegistry();

    std::vector<std::unique_ptr<ComponentParser>> m_parsers;
};

} // namespace opix

// The parameters one parse call still expects. Each parameter is taken from its first occurrence: a parser
// that accepted a node leaves the list, so a later element of the same name is no longer recognised.
#pragma once

#include "ParameterParser.h"

#include <memory>
#include <vector>

namespace opix {

class ParameterList {
public:
    void add(ParameterParser* parser);
    // Offers node to the parsers in order; the first that accepts it is removed. False when none does.
    bool apply(const QDomNode& node);

private:
    std::vector<std::unique_ptr<ParameterParser>> m_parsers;
};

} // namespace opix

/*
 * Offers a node to the pending parsers in the order they were added, and owns them until they
 * match.
 */
#include "ParameterList.h"

namespace opix {

void ParameterList::add(ParameterParser* parser)
{
    m_parsers.emplace_back(parser);
}

bool ParameterList::apply(const QDomNode& node)
{
    for (auto it = m_parsers.begin(); it != m_parsers.end(); ++it) {
        if ((*it)->parse(node)) {
            // Erasing invalidates the iterator, so the loop must end here.
            m_parsers.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace opix

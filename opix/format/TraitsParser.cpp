/*
 * Ties a parser to its element tag through the prototype, which it owns and deletes.
 */
#include "TraitsParser.h"

#include "opix/StringUtils.h"
#include "opix/Traits.h"

namespace opix {

TraitsParser::TraitsParser(Traits* prototype) : m_prototype(prototype) {}

// Deleting the prototype needs the complete Traits type, included here.
TraitsParser::~TraitsParser() = default;

bool TraitsParser::accept(const std::string& tag, const std::string&) const
{
    return equalsNoCase(tag, m_prototype->getTraitsType());
}

} // namespace opix

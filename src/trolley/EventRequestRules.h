// What a track event sent by a GUI must hold beyond what the reader takes from a stored one: a Symbol that
// names something (blanks alone name nothing) and texts that hold no element, whose characters the reader
// would drop without a word ("a<b>in</b>c" would be stored as "ac"). Comments inside a text are no content and
// pass. Stored records and events.xml are not held to these rules: what a core wrote before them opens as it
// always did.
#pragma once

#include <pugixml.hpp>

namespace EventRequestRules {

// Raises ZavCfgException with the "Value" report of the XML readers, naming the element at fault.
void Check(const pugi::xml_node& event);

}  // namespace EventRequestRules

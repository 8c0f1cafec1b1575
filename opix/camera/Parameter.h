// A parameter of a PC-side parameter block: a PARAMETER element whose new values pass through a setter of
// the owning block, which may refuse them.
#pragma once

#include "XmlElement.h"

#include <string>

namespace prmutils {

template <typename Owner>
class Parameter : public XmlElement {
public:
    typedef bool (Owner::*Setter)(const std::string& value);

    Parameter(Owner* owner, Setter setter) : m_owner(owner), m_setter(setter) { setTag("PARAMETER"); }

    // The old value stays when the owner refuses the text.
    bool setValue(const std::string& value) override
    {
        if (!(m_owner->*m_setter)(value))
            return false;
        return XmlElement::setValue(value);
    }

private:
    Owner* m_owner;
    Setter m_setter;
};

} // namespace prmutils

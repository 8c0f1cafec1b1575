// The geometric description of a component: what its rows mean on the sensor or in the world. Four kinds
// exist (image, sensor range, world range, 3D world range); each knows its type name, writes itself as XML
// and clones itself.
#pragma once

#include "Export.h"
#include "StringH.h"

#include <string>

class QDomDocument;
class QDomElement;

namespace opix {

class OPIX_EXPORT Traits {
public:
    explicit Traits(const char* traitsType);
    Traits(const Traits& other);
    Traits& operator=(const Traits&) = delete;
    virtual ~Traits();

    // The element of this kind of traits, as a free element.
    virtual QDomElement toXml() const = 0;
    // A new object of the same kind with equal fields, owned by the caller.
    virtual Traits* clone() const = 0;

    std::string getTraitsType() const { return getTraitsTypeInternal(); }
    std::string toString() const
    {
        StringH text;
        toStringInternal(text);
        return std::string(text.c_str(), text.length());
    }

private:
    struct TraitsImpl;

    const char* getTraitsTypeInternal() const;
    virtual void toStringInternal(StringH& text) const = 0;

    TraitsImpl* m_impl;
};

} // namespace opix

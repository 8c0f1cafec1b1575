// A reader of one kind of traits element of the library's own format.
#pragma once

#include <QDomElement>

#include <memory>
#include <string>

namespace opix {

class Traits;

class TraitsParser {
public:
    // prototype: a default object of the parser's kind, kept for its type name.
    explicit TraitsParser(Traits* prototype);
    virtual ~TraitsParser();

    // The tag equals the prototype's type name ignoring case; the version is not looked at.
    virtual bool accept(const std::string& tag, const std::string& version) const;
    // A new traits object owned by the caller, or null for an element without children.
    virtual Traits* parse(const QDomElement& element) const = 0;

private:
    std::unique_ptr<Traits> m_prototype;
};

} // namespace opix

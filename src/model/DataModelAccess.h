// The few things the data model's own objects ask of the data model hub: the card device finds the
// signals its layout names, a segment reads its constants and variables into the hub's named values and tells
// the failures of its stop that it does not raise.
// The hub implements this; the objects hold it as their data model and know nothing else of it.
#pragma once

#include <exception>
#include <string>

class CSignal;
class CVariableList;

class CDataModelAccess {
public:
    virtual ~CDataModelAccess() = default;

    // The first signal of the hub's signal list with that symbol (exact), or null.
    virtual CSignal* FindSignal(const std::string& symbol) = 0;
    // The hub's list of every constant and variable.
    virtual CVariableList& GetVariableList() = 0;
    // A failure of a stop that is not the one raised (a part after it failed too): logged under the place, and the
    // operator told, as the data thread does with the failure raised.
    virtual void TellStopFailure(const std::string& place, const std::exception_ptr& failure) = 0;
};

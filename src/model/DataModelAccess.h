// The few things the data model's own objects ask of the data model hub: the card device finds the
// signals its layout names, and a segment reads its constants and variables into the hub's named values.
// The hub implements this; the objects hold it as their data model and know nothing else of it.
#pragma once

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
};

// A device run by a built-in simulation function ("SIMULFUNC"); the function name may be empty.
#pragma once

#include "ConnectionType.h"

#include <string>

class CConnectionTypeFunc : public CConnectionType {
public:
    CConnectionTypeFunc() = default;

    void Reset() override { m_function.clear(); }
    void InitGuard() override;
    virtual void Init(const std::string& function) { m_function = function; }

    const std::string& GetFunction() const { return m_function; }

private:
    std::string m_function;
};

#include "Variable.h"

#include "core/DataTypeInfo.h"
#include "core/TextFormat.h"
#include "core/UnitConverter.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

CVariable::CVariable(const std::string& name, const std::string& value, const std::string& units)
    : m_name(name), m_value(value), m_units(units), m_kind(kVariableRuntime)
{
}

void CVariable::Reset()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_name.clear();
    m_value.clear();
    m_units.clear();
    m_kind = kVariableRoot;
}

void CVariable::Set(const std::string& name, const std::string& value, const std::string& units, int32_t kind)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_name = name;
    m_value = value;
    m_units = units;
    m_kind = kind;
}

std::string CVariable::GetName() const { return m_name; }

void CVariable::SetUnits(const std::string& units)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_units = units;
}

std::string CVariable::GetUnits() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_units;
}

void CVariable::SetValue(const std::string& value) { StoreValue(value); }

std::string CVariable::GetValue() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_value;
}

int32_t CVariable::GetKind() const { return m_kind; }

void CVariable::SetDouble(double value) { StoreValue(TextFormat::FormatDouble(value)); }

// Poco's %ld takes a long, so the int32_t is widened first.
void CVariable::SetInt(int32_t value) { StoreValue(Poco::format("%ld", static_cast<long>(value))); }

// The new text is copied into the parameter before the lock is taken, and the swapped-out old text
// is freed after it is released, which leaves only the swap inside.
void CVariable::StoreValue(std::string value)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_value.swap(value);
}

double CVariable::ToBaseNumber(const char* operation) const
{
    std::string name;
    std::string text;
    std::string units;
    {
        // Takes all three fields under one lock, so that parsing, conversion and error messages
        // use the same state without holding it.
        const std::lock_guard<std::mutex> lock(m_mutex);
        name = m_name;
        text = m_value;
        units = m_units;
    }
    // Leading blanks pass and trailing text is ignored, as values typed into the files sometimes carry it.
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // ERANGE is also set on underflow, so only an infinite result counts: "1e999" is refused,
    // while a number too small for a double passes as zero or nearly so.
    const bool overflow = errno == ERANGE && std::isinf(number);
    if (end == text.c_str() || overflow)
        throw ZavRuntimeException(Poco::format("Variable::%s - Name: '%s', Value: '%s' - cannot convert",
                                               std::string(operation), name, text));
    try {
        return UnitConverter::ToBase(units, number);
    } catch (const ZavUnitException& e) {
        // Code 1: the operator is shown this message, which names the value, rather than the converter's nested
        // one, which names only the unit.
        throw ZavRuntimeException(Poco::format("Variable::%s - Name: '%s', Value: '%s', Unit: '%s' - cannot unit convert",
                                               std::string(operation), name, text, units),
                                  e, 1);
    }
}

double CVariable::ToDouble() const
{
    return ToBaseNumber("ToDouble");
}

int32_t CVariable::ToInt() const
{
    const double number = ToBaseNumber("ToInt");
    return DataTypeInfo::TruncateToInt32(number);
}

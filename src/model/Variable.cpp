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
    m_name.clear();
    m_value.clear();
    m_units.clear();
    m_kind = kVariableRoot;
}

void CVariable::Set(const std::string& name, const std::string& value, const std::string& units, int32_t kind)
{
    m_name = name;
    m_value = value;
    m_units = units;
    m_kind = kind;
}

std::string CVariable::GetName() const { return m_name; }
void CVariable::SetUnits(const std::string& units) { m_units = units; }
std::string CVariable::GetUnits() const { return m_units; }
void CVariable::SetValue(const std::string& value) { m_value = value; }
std::string CVariable::GetValue() const { return m_value; }
int32_t CVariable::GetKind() const { return m_kind; }

void CVariable::SetDouble(double value)
{
    m_value = TextFormat::FormatDouble(value);
}

void CVariable::SetInt(int32_t value)
{
    m_value = Poco::format("%ld", static_cast<long>(value));
}

double CVariable::ToBaseNumber(const char* operation) const
{
    // Leading blanks pass and trailing text is ignored, as values typed into the files sometimes carry it.
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(m_value.c_str(), &end);
    const bool overflow = errno == ERANGE && std::isinf(number);
    if (end == m_value.c_str() || overflow)
        throw ZavRuntimeException(Poco::format("Variable::%s - Name: '%s', Value: '%s' - cannot convert",
                                               std::string(operation), m_name, m_value));
    try {
        return UnitConverter::ToBase(m_units, number);
    } catch (const ZavUnitException& e) {
        throw ZavRuntimeException(Poco::format("Variable::%s - Name: '%s', Value: '%s', Unit: '%s' - cannot unit convert",
                                               std::string(operation), m_name, m_value, m_units),
                                  e);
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

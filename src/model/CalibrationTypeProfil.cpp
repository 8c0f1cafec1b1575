#include "CalibrationTypeProfil.h"

#include "TrimText.h"

#include "core/WholeNumberText.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include <Poco/Exception.h>

namespace {

[[noreturn]] void RefuseConversion()
{
    throw ZavMathException("CalibrationTypeProfil::ToReal - not implemented!");
}

std::vector<std::string> Split(const std::string& text, const std::string& separators)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        const std::string::size_type end = text.find_first_of(separators, start);
        const std::string::size_type stop = end == std::string::npos ? text.size() : end;
        parts.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

// The tokens of each non-empty line of the table.
std::vector<std::vector<std::string>> TableRows(const std::string& table)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string& part : Split(table, "\n")) {
        // Stripping first drops the carriage returns of CR LF files, so blank lines vanish too.
        const std::string line = TrimText(part);
        if (line.empty())
            continue;
        std::vector<std::string> tokens;
        for (const std::string& token : Split(line, " \t"))
            if (!token.empty())
                tokens.push_back(token);
        rows.push_back(std::move(tokens));
    }
    return rows;
}

// Where the table is used, the whole token is one number in the C locale: a general number parser would take
// "1,5" as 15 (',' as a thousands separator) and give coefficients ten times too large without a word. A
// configuration's table is held to its other numbers' rule when it loads (FirstNumberNotWhole).
double ParseTableNumber(const std::string& token)
{
    double value = 0.0;
    if (!XmlCfg::TryParseDouble(token, value))
        throw Poco::SyntaxException("Not a valid floating-point number", token);
    return value;
}

}  // namespace

void CCalibrationTypeProfil::ToReal(void*, uint32_t, int32_t, const void*, uint32_t, int32_t)
{
    RefuseConversion();
}

double CCalibrationTypeProfil::ToReal(double)
{
    RefuseConversion();
}

double CCalibrationTypeProfil::ToReal(int64_t)
{
    RefuseConversion();
}

double CCalibrationTypeProfil::ToReal(uint16_t)
{
    RefuseConversion();
}

std::string CCalibrationTypeProfil::FirstNumberNotWhole(const std::string& table)
{
    for (const std::vector<std::string>& tokens : TableRows(table)) {
        for (const std::string& token : tokens) {
            double value = 0.0;
            const NumberTextFault fault = ReadWholeDouble(token, value);
            if (fault != NumberTextFault::None)
                return SayNumberTextFault(token, fault);
        }
    }
    return "";
}

void CCalibrationTypeProfil::ParseTab(const std::string& table, std::vector<double>& firstColumn,
                                      std::vector<double>& secondColumn)
{
    firstColumn.clear();
    secondColumn.clear();
    for (const std::vector<std::string>& tokens : TableRows(table)) {
        if (tokens.size() != 2)
            throw ZavRuntimeException("CalibrationTypeProfil::ParseTab - invalid table format");
        // Both parsed before either is kept, so that the columns always hold whole rows.
        const double first = ParseTableNumber(tokens[0]);
        const double second = ParseTableNumber(tokens[1]);
        firstColumn.push_back(first);
        secondColumn.push_back(second);
    }
}

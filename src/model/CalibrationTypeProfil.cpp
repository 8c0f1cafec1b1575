#include "CalibrationTypeProfil.h"

#include "TrimText.h"

#include "core/ZavException.h"

#include <Poco/NumberParser.h>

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

void CCalibrationTypeProfil::ParseTab(const std::string& table, std::vector<double>& firstColumn,
                                      std::vector<double>& secondColumn)
{
    firstColumn.clear();
    secondColumn.clear();
    for (const std::string& part : Split(table, "\n")) {
        // Stripping first drops the carriage returns of CR LF files, so blank lines vanish too.
        const std::string line = TrimText(part);
        if (line.empty())
            continue;
        std::vector<std::string> tokens;
        for (const std::string& token : Split(line, " \t"))
            if (!token.empty())
                tokens.push_back(token);
        if (tokens.size() != 2)
            throw ZavRuntimeException("CalibrationTypeProfil::ParseTab - invalid table format");
        firstColumn.push_back(Poco::NumberParser::parseFloat(tokens[0]));
        secondColumn.push_back(Poco::NumberParser::parseFloat(tokens[1]));
    }
}

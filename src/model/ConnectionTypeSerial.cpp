/*
 * Keeps a serial port's name and speeds as given and works out the port number only when it is
 * asked for.
 */
#include "ConnectionTypeSerial.h"

#include "core/ZavException.h"

#include <Poco/NumberParser.h>
#include <Poco/RegularExpression.h>

void CConnectionTypeSerial::Reset()
{
    m_port.clear();
    m_speed = 0;
    m_speedInit = 0;
}

void CConnectionTypeSerial::InitGuard()
{
    throw ZavCfgException("ConnectionTypeSerial - init - inappropriate Init call");
}

void CConnectionTypeSerial::Init(const std::string& port, int32_t speed, int32_t speedInit)
{
    m_port = port;
    m_speed = speed;
    // Init("COM3", 9600, 0) keeps 9600 for both speeds.
    m_speedInit = speedInit == 0 ? speed : speedInit;
}

int32_t CConnectionTypeSerial::GetPortNumber() const
{
    // Only single-digit ports are configurable; COM10 and up, COM0 and names with blanks are refused.
    static const Poco::RegularExpression kPortPattern("^([cC][oO][mM])([1-9])$");
    Poco::RegularExpression::MatchVec groups;
    if (kPortPattern.match(m_port, 0, groups) == 0)
        return 0;
    // Group 2 is the digit alone, so "com7" gives 7 and the parser, which throws on other text,
    // only sees a digit.
    return Poco::NumberParser::parse(m_port.substr(groups[2].offset, groups[2].length));
}

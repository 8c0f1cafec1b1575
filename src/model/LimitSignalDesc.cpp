/*
 * Stores a signal's limits in one flat array whose length is tied to the level count.
 * SetLevelCount sizes the array, while SetLimit and GetLimit both go through PositionOf, which
 * checks the level and turns level and side into an index. The key is built from the signal at
 * each call, so GetName and ToText need an Init first.
 */
#include "LimitSignalDesc.h"

#include "Signal.h"

#include "core/TextFormat.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

void CLimitSignalDesc::Reset()
{
    CLimitDesc::Reset();
    m_signal = nullptr;
    m_limits.clear();
}

void CLimitSignalDesc::Init(CSignal* signal, const std::string& group, bool flag, int32_t levelCount)
{
    if (signal == nullptr)
        throw ZavLogicException("LimitSignalDesc::Init - invalid signal handler!");
    m_signal = signal;
    m_group = group;
    m_flag = flag;
    m_name = signal->GetSymbol();
    SetLevelCount(levelCount);
}

void CLimitSignalDesc::SetLevelCount(int32_t count)
{
    // The message uses m_name, since GetName would raise its own error while no signal is set.
    if (count < 0)
        throw ZavLogicException(
            Poco::format("LimitSignalDesc::SetLevelCount - invalid level count Signal='%s',Count='%d'!", m_name,
                         static_cast<int>(count)));
    // An unchanged count keeps the values already set, so a repeated Init with the same count does
    // not zero them.
    if (count != m_levelCount || m_limits.size() != 2 * static_cast<size_t>(count))
        m_limits.assign(2 * static_cast<size_t>(count), 0.0);
    m_levelCount = count;
}

std::string CLimitSignalDesc::ToText() const
{
    std::string text = GetName();
    for (double value : m_limits)
        text += ", " + TextFormat::FormatDouble(value);
    return text;
}

size_t CLimitSignalDesc::PositionOf(int32_t level, bool upper, const char* operation) const
{
    if (level < 1 || level > m_levelCount)
        throw ZavRuntimeException(
            Poco::format("LimitSignalDesc::%s - invalid level Signal='%s'(%s),Level='%s',Type='%s'!",
                         std::string(operation), GetName(), std::to_string(m_levelCount), std::to_string(level),
                         std::string(upper ? "P" : "N")));
    // With three levels, lower 3 lands at 3 - 3 = 0, lower 1 at 2, upper 1 at 3 + 1 - 1 = 3 and
    // upper 3 at 5, the last of six.
    return upper ? static_cast<size_t>(m_levelCount + level - 1) : static_cast<size_t>(m_levelCount - level);
}

void CLimitSignalDesc::SetLimit(int32_t level, bool upper, double value)
{
    m_limits[PositionOf(level, upper, "SetLimit")] = value;
}

double CLimitSignalDesc::GetLimit(int32_t level, bool upper) const
{
    return m_limits[PositionOf(level, upper, "GetLimit")];
}

std::string CLimitSignalDesc::GetName() const
{
    if (m_signal == nullptr)
        throw ZavLogicException("LimitSignalDesc::Init - invalid signal handler!");
    return Poco::format("%s:%s:%s", m_signal->GetSymbol(), m_group, std::string(m_flag ? "true" : "false"));
}

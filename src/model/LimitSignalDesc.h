// The tolerance limits of one signal in levels 1 .. LevelCount, each with a lower ("N") and an upper ("P")
// limit. The values are kept in one array ordered from the widest lower limit to the widest upper limit:
// with three levels lower 3, lower 2, lower 1, upper 1, upper 2, upper 3. The key names the signal, a
// group (the trolley passes the name of the signal's processing domain) and a flag.
#pragma once

#include "LimitDesc.h"

#include <vector>

class CSignal;

class CLimitSignalDesc : public CLimitDesc {
public:
    CLimitSignalDesc() = default;

    // Clears name, level count, signal and values; group and flag stay.
    void Reset() override;
    using CLimitDesc::Init;
    // A null signal raises ZavLogicException "LimitSignalDesc::Init - invalid signal handler!"; else keeps
    // signal, group and flag, Name := the signal's symbol, then SetLevelCount.
    virtual void Init(CSignal* signal, const std::string& group, bool flag, int32_t levelCount);
    // A new count replaces the values by 2 x count zeros; a negative count raises ZavLogicException.
    void SetLevelCount(int32_t count) override;
    // The key, then ", " and each value (at most 16 significant digits) in array order.
    std::string ToText() const override;
    // A level outside 1 .. LevelCount raises ZavRuntimeException naming the key, the level count, the
    // level and the type.
    void SetLimit(int32_t level, bool upper, double value) override;
    double GetLimit(int32_t level, bool upper) const override;
    // "%s:%s:%s": the signal's symbol, the group, "true" or "false". Without signal raises
    // ZavLogicException "LimitSignalDesc::Init - invalid signal handler!".
    std::string GetName() const override;

    CSignal* GetSignal() const { return m_signal; }
    const std::string& GetGroup() const { return m_group; }
    bool GetFlag() const { return m_flag; }

private:
    // The array position of a level's limit, or raises the operation's invalid-level error.
    size_t PositionOf(int32_t level, bool upper, const char* operation) const;

    CSignal* m_signal = nullptr;
    std::string m_group;
    bool m_flag = false;
    std::vector<double> m_limits;
};

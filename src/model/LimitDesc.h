// The descriptor of one tolerance limit, graded in levels. The base only carries a name and the level
// count; the limits of a signal (CLimitSignalDesc) hold the values.
#pragma once

#include <cstdint>
#include <string>

class CLimitDesc {
public:
    CLimitDesc() = default;
    virtual ~CLimitDesc() = default;
    CLimitDesc(const CLimitDesc&) = delete;
    CLimitDesc& operator=(const CLimitDesc&) = delete;

    virtual void Reset();
    // Name := name, then SetLevelCount.
    virtual void Init(const std::string& name, int32_t levelCount);
    virtual void SetLevelCount(int32_t count) { m_levelCount = count; }
    virtual int32_t GetLevelCount() const { return m_levelCount; }
    // The key, and in subclasses the values that follow it.
    virtual std::string ToText() const { return GetName(); }
    // The base holds no values: setting does nothing, reading gives 0.
    virtual void SetLimit(int32_t level, bool upper, double value);
    virtual double GetLimit(int32_t level, bool upper) const;
    // The key that the limit table finds the descriptor by.
    virtual std::string GetName() const { return m_name; }

protected:
    std::string m_name;
    int32_t m_levelCount = 0;
};

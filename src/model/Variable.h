// A named value published to every thread, module and GUI connection: configuration numbers, user
// settings, run-time facts and module switches. The value is kept as text and converted with its unit to
// the base unit only when it is read as a number.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Where an entry came from, and so where header.xml writes it back.
enum VariableKind : int32_t {
    kVariableRoot = 0,         // root Constants/Variables of cfg_zav.xml or header.xml
    kVariableSegment = 1,      // a segment's own entries and the user settings the model publishes
    kVariableCalibration = 2,  // the entries of a segment's used calibration
    kVariableRuntime = 3,      // published at run time; never written
};

class CVariable {
public:
    CVariable() = default;
    // A run-time value.
    CVariable(const std::string& name, const std::string& value, const std::string& units);
    virtual ~CVariable() = default;

    virtual void Reset();
    virtual void Set(const std::string& name, const std::string& value, const std::string& units, int32_t kind);
    virtual std::string GetName() const;
    virtual void SetUnits(const std::string& units);
    virtual std::string GetUnits() const;
    virtual void SetValue(const std::string& value);
    virtual std::string GetValue() const;
    virtual int32_t GetKind() const;
    virtual void SetDouble(double value);
    virtual double ToDouble() const;
    virtual void SetInt(int32_t value);
    virtual int32_t ToInt() const;

private:
    void StoreValue(std::string value);
    double ToBaseNumber(const char* operation) const;

    // The value and its unit change at run time through the entry itself, by threads that keep it (the data
    // thread publishes the last step's kilometre) while GUI connections read it: every field is written under
    // this lock. The name and the kind change only through Set, which the list calls under its own lock, where
    // they are looked up, so that a name lookup takes no lock per entry.
    mutable std::mutex m_mutex;
    std::string m_name;
    std::string m_value;
    std::string m_units;
    int32_t m_kind = kVariableRoot;
};

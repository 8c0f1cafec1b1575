// The raw readings of one linearly calibrated signal (value = (raw - q) * k), collected record by record.
// With a window length n > 0 only the newest n readings count, and the scale k or the zero point q that
// make their mean read a given nominal value can be computed; with window length 0 every reading is summed
// (the auto-calibration takes its mean from GetSum and GetCount itself). Sums, means and q are raw units.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

class CDataVector;
class CDataVectorBufferState;
class CSignal;
class CSignalDataHandler;

class CCalibrationModuleChannel {
public:
    // Stores the links and starts empty (Reset).
    CCalibrationModuleChannel(CSignal* signal, CSignalDataHandler* dataHandler, CDataVectorBufferState* bufferState,
                              int32_t stateIndex, int32_t windowLength);
    virtual ~CCalibrationModuleChannel() = default;
    CCalibrationModuleChannel(const CCalibrationModuleChannel&) = delete;
    CCalibrationModuleChannel& operator=(const CCalibrationModuleChannel&) = delete;

    // Sum, last and count 0, window empty, and the signal's written range in the buffer state cleared.
    virtual void Reset();
    // Counts the signal's raw reading of the record and extends its written range to the record index.
    // A channel type that is no integer raises ZavConvertException "DataTypeInfo::ToInt64 - incorrect
    // conversion".
    virtual void Add(const CDataVector& record, int recordIndex);
    // k := nominal / (mean - offset), NaN when the mean equals the offset; false (k untouched) until the
    // window is full.
    virtual bool ComputeK(double& k, double nominal, double offset) const;
    // q := mean - trunc(nominal / k), NaN when k is 0; false (q untouched) until the window is full.
    virtual bool ComputeQ(double nominal, double k, double& q) const;
    // The signal's symbol, by which the modules find their channels.
    virtual std::string GetName() const;

    CSignal* GetSignal() const { return m_signal; }
    int64_t GetSum() const { return m_sum; }
    int64_t GetLast() const { return m_last; }
    int32_t GetCount() const { return m_count; }
    int32_t GetWindowLength() const { return m_windowLength; }
    const std::deque<int64_t>& GetWindow() const { return m_window; }

private:
    // The window's mean in 64-bit integers, truncated toward zero; false while the window is not full or
    // the accumulator keeps no window (its mean is not a window's).
    bool WindowMean(int64_t& mean) const;

    CSignal* m_signal = nullptr;
    CSignalDataHandler* m_dataHandler = nullptr;
    CDataVectorBufferState* m_bufferState = nullptr;
    int32_t m_stateIndex = -1;
    std::deque<int64_t> m_window;
    int64_t m_sum = 0;
    int64_t m_last = 0;
    int32_t m_count = 0;
    int32_t m_windowLength = 0;
};

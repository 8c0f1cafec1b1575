/*
 * Sums a signal's raw integer readings and solves the linear calibration for the scale or the zero
 * point from the mean of the newest ones. Add moves the window and the running sum together, so
 * WindowMean needs a single division however long the window is. ComputeK and ComputeQ both start
 * from that mean and change nothing in the object, so either can be asked again after further
 * readings.
 */
#include "CalibrationModuleChannel.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <cmath>
#include <limits>

namespace {

// Sums wrap in 64 bits like the counters they come from; signed overflow would be undefined.
int64_t WrappingAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t WrappingSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

CCalibrationModuleChannel::CCalibrationModuleChannel(CSignal* signal, CSignalDataHandler* dataHandler,
                                                     CDataVectorBufferState* bufferState, int32_t stateIndex,
                                                     int32_t windowLength)
    : m_signal(signal), m_dataHandler(dataHandler), m_bufferState(bufferState), m_stateIndex(stateIndex),
      m_windowLength(windowLength)
{
    Reset();
}

void CCalibrationModuleChannel::Reset()
{
    m_sum = 0;
    m_last = 0;
    m_count = 0;
    m_window.clear();
    if (m_bufferState != nullptr)
        m_bufferState->ClearRange(m_stateIndex);
}

void CCalibrationModuleChannel::Add(const CDataVector& record, int recordIndex)
{
    if (m_dataHandler == nullptr)
        throw ZavConvertException("DataTypeInfo::ToInt64 - incorrect conversion");
    // Converted before any member changes, so a reading that raises leaves the sum, the count and
    // the window as they were.
    const int64_t value = DataTypeInfo::ToInt64(*m_dataHandler, record);
    m_sum = WrappingAdd(m_sum, value);
    ++m_count;
    m_last = value;
    if (m_windowLength > 0) {
        m_window.push_back(value);
        // With a window of 3 the readings 10, 20, 30, 40 leave 20, 30, 40: sum 90, count 3, mean
        // 30.
        if (static_cast<int64_t>(m_window.size()) > m_windowLength) {
            m_sum = WrappingSub(m_sum, m_window.front());
            m_window.pop_front();
            --m_count;
        }
    }
    if (m_bufferState != nullptr)
        m_bufferState->Extend(m_stateIndex, recordIndex);
}

bool CCalibrationModuleChannel::WindowMean(int64_t& mean) const
{
    if (m_windowLength <= 0 || static_cast<int64_t>(m_window.size()) < m_windowLength)
        return false;
    mean = m_sum / m_windowLength;
    return true;
}

bool CCalibrationModuleChannel::ComputeK(double& k, double nominal, double offset) const
{
    int64_t mean = 0;
    if (!WindowMean(mean))
        return false;
    // Mean 1000, offset 200 and nominal 40 give k = 40 / 800 = 0.05.
    const double difference = static_cast<double>(mean) - offset;
    k = difference == 0.0 ? std::numeric_limits<double>::quiet_NaN() : nominal / difference;
    return true;
}

bool CCalibrationModuleChannel::ComputeQ(double nominal, double k, double& q) const
{
    int64_t mean = 0;
    if (!WindowMean(mean))
        return false;
    if (k == 0.0) {
        q = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // Mean 1000, nominal 50 and k 0.5 give target 100 and q 900; read back, (1000 - 900) * 0.5 is
    // 50 again.
    const int32_t target = DataTypeInfo::TruncateToInt32(nominal / k);
    q = static_cast<double>(WrappingSub(mean, target));
    return true;
}

std::string CCalibrationModuleChannel::GetName() const
{
    return m_signal != nullptr ? m_signal->GetSymbol() : std::string();
}

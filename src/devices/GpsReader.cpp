#include "devices/GpsReader.h"

#include "core/ZavException.h"
#include "devices/links/Rs232.h"
#include "devices/links/Udp.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kDefaultSimulationPeriodS = 1;
constexpr int64_t kMsPerSecond = 1000;

// Synthetic fixes start at these values and grow by one per fix, so a consumer sees them move.
constexpr double kSimulatedLongitudeStart = 2.0;
constexpr double kSimulatedLatitudeStart = 3.0;
constexpr double kSimulatedElevationStart = 4.0;

// A fresh fix: the PC's time until a sentence brings the receiver's, no fix until one says otherwise.
void ClearFix(GpsInfo& fix)
{
    fix = GpsInfo{};
    NmeaTimeNow(&fix.utc);
    fix.quality = 0;
    fix.fixType = 1;
}

}  // namespace

CGpsReader::CGpsReader(CClock& clock) : m_clock(clock)
{
    NmeaParserInit(&m_parser, kNmeaParserBufferBytes);
}

CGpsReader::~CGpsReader()
{
    m_link.reset();
    NmeaParserDestroy(&m_parser);
    std::free(m_parser.buffer);
}

void CGpsReader::OpenUdp(const std::string& localAddress, uint16_t localPort, const std::string& remoteAddress,
                         uint16_t remotePort)
{
    Reset();
    try {
        m_link = std::make_unique<UDP::CUDP>(localAddress, localPort, remoteAddress, remotePort, m_clock);
    } catch (const Poco::Exception& e) {
        throw ZavRuntimeException("GpsReader:Init - cannot initialize UDP connection!", e);
    }
}

void CGpsReader::OpenRs232(int portNumber, int baudRate, bool rts, bool dtr)
{
    Reset();
    try {
        m_link = std::make_unique<Rs232::CRs232>(portNumber, baudRate, rts, dtr, m_clock);
    } catch (const Poco::Exception& e) {
        throw ZavRuntimeException("GpsReader:Init - cannot initialize RS232 connection!", e);
    }
}

int CGpsReader::InitSimulation(int periodSeconds)
{
    Reset();
    m_simulationPeriodS = periodSeconds;
    m_simulating = true;
    m_simulationCounter = 0;
    return 0;
}

void CGpsReader::Configure()
{
}

void CGpsReader::Close()
{
    if (!m_link || !m_link->IsOpen())
        return;
    try {
        m_link->Close();
    } catch (const Poco::Exception& e) {
        throw ZavRuntimeException("GpsReader:Close - cannot close RS232 connection!", e);
    }
}

bool CGpsReader::IsOpen()
{
    return m_link && m_link->IsOpen();
}

void CGpsReader::Reset()
{
    m_link.reset();
    std::memset(m_line, 0, kLineLimitBytes);
    m_lastLineBytes = 0;
    m_simulating = false;
    m_simulationCounter = 0;
    m_lineLimit = kLineLimitBytes;
    m_simulationPeriodS = kDefaultSimulationPeriodS;
}

void CGpsReader::FlushIn()
{
    if (m_link)
        m_link->FlushIn();
}

void CGpsReader::ReadFix(GpsInfo& fix)
{
    if (m_simulating)
        ReadSimulatedFix(fix);
    else
        ReadReceivedFix(fix);
}

void CGpsReader::ReadReceivedFix(GpsInfo& fix)
{
    const int64_t startMs = m_clock.NowMs();
    for (;;) {
        const int64_t elapsedMs = m_clock.NowMs() - startMs;
        if (elapsedMs >= kReadTimeoutMs)
            throw ZavRuntimeException("GPS Read timeout");
        if (!m_link) {
            // Nothing can arrive: wait out the time-out instead of asking again and again.
            m_clock.SleepMs(kReadTimeoutMs - elapsedMs);
            continue;
        }
        if (!ReadLine(m_line, m_lineLimit))
            continue;
        ClearFix(fix);
        // Only the bytes of this line: what lies behind them in the buffer is left over from longer lines
        // and would be parsed a second time.
        if (NmeaParse(m_lastLineBytes, m_line, &m_parser, &fix) > 0)
            return;
    }
}

void CGpsReader::ReadSimulatedFix(GpsInfo& fix)
{
    fix = GpsInfo{};
    NmeaTimeNow(&fix.utc);
    fix.fixType = 1;
    fix.mask = kNmeaGpgga;
    fix.quality = 1;
    const double count = static_cast<double>(m_simulationCounter);
    fix.longitude = count + kSimulatedLongitudeStart;
    fix.latitude = count + kSimulatedLatitudeStart;
    fix.elevation = count + kSimulatedElevationStart;
    ++m_simulationCounter;
    m_clock.SleepMs(int64_t{m_simulationPeriodS} * kMsPerSecond);
}

bool CGpsReader::ReadLine(char* buffer, int limit)
{
    m_lastLineBytes = 0;
    if (!m_link || limit <= 0)
        return false;
    const int64_t startMs = m_clock.NowMs();
    int count = 0;
    for (;;) {
        const int64_t elapsedMs = m_clock.NowMs() - startMs;
        if (elapsedMs >= kReadTimeoutMs)
            break;
        if (m_link->ReadData(buffer + count, 1) == 0) {
            // Nothing waiting (a UDP link answers at once): wait for input rather than asking again at
            // once, which would keep a core busy for the whole time-out.
            m_link->WaitForInQue(ICOMM::IComm::kAnyByte, static_cast<uint32_t>(kReadTimeoutMs - elapsedMs));
            continue;
        }
        if (buffer[count] == '\n') {
            buffer[count + 1] = '\0';
            m_lastLineBytes = count + 1;
            break;
        }
        ++count;
        m_lastLineBytes = count;
        if (count >= limit)
            break;
    }
    return count > 0;
}

// The interface through which a processing domain drives its resampler: the life cycle of a run and one
// pass per processing step, which produces at most one output record. In the base the operations do
// nothing and a pass produces nothing; each resampler gives them their meaning.
#pragma once

namespace Poco {
class Logger;
}

class CResamplerBase {
public:
    CResamplerBase() = default;
    virtual ~CResamplerBase() = default;
    CResamplerBase(const CResamplerBase&) = delete;
    CResamplerBase& operator=(const CResamplerBase&) = delete;

    virtual void Start() {}
    virtual void Stop() {}
    // True when the pass produced an output record.
    virtual bool Process() { return false; }
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Rewrite() {}

    virtual void SetLogger(Poco::Logger* logger) { m_logger = logger; }
    // The logger set, else "ZavLogger", fetched on first use and kept.
    virtual Poco::Logger& GetLogger();

private:
    Poco::Logger* m_logger = nullptr;
};

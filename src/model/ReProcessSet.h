// The re-processing of a stored measurement that the GUI selected in the evaluation mode: which named
// configuration, two integers and a request object that came with the choice, and the busy flag, message
// identifier and progress that the GUI polls.
#pragma once

#include <cstdint>
#include <string>

// A named re-processing configuration.
class CReProcessConfig {
public:
    virtual ~CReProcessConfig() = default;
    virtual int32_t GetType() const = 0;
    virtual std::string GetName() const = 0;
};

// Whatever the GUI handed over with its choice; the set owns it.
class CReProcessRequest {
public:
    virtual ~CReProcessRequest() = default;
};

class CReProcessSet {
public:
    CReProcessSet() { Reset(); }
    virtual ~CReProcessSet() { delete m_request; }
    CReProcessSet(const CReProcessSet&) = delete;
    CReProcessSet& operator=(const CReProcessSet&) = delete;

    // Keeps the four values; the caller resets the set first.
    virtual void Select(CReProcessConfig* config, int32_t first, int32_t second, CReProcessRequest* request);
    virtual void Reset();
    virtual int32_t GetType() const { return m_config != nullptr ? m_config->GetType() : -1; }
    virtual std::string GetName() const { return m_config != nullptr ? m_config->GetName() : ""; }
    virtual CReProcessConfig* GetConfig() const { return m_config; }
    virtual CReProcessRequest* GetRequest() const { return m_request; }
    virtual int32_t GetFirst() const { return m_first; }
    virtual int32_t GetSecond() const { return m_second; }
    virtual void SetBusy(bool busy) { m_busy = busy; }
    virtual bool IsBusy() const { return m_busy; }
    virtual void SetMessage(const std::string& message) { m_message = message; }
    virtual std::string GetMessage() const { return m_message; }
    virtual void SetProgress(double progress) { m_progress = progress; }
    virtual double GetProgress() const { return m_progress; }

private:
    CReProcessConfig* m_config = nullptr;
    int32_t m_first = -1;
    int32_t m_second = -1;
    CReProcessRequest* m_request = nullptr;
    bool m_busy = false;
    std::string m_message;
    double m_progress = 0.0;
};

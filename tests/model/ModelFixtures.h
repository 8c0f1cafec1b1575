// Helpers of the device, channel, signal and segment tests: parsing small XML fixtures, catching the
// report text of a failure, checking written XML with xmllint, and test doubles of the data model hub and
// of a processing domain.
#pragma once

#include "model/DataModelAccess.h"
#include "model/DomainBase.h"
#include "model/Signal.h"
#include "model/VariableList.h"

#include "core/DataVectorInfo.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace modeltest {

inline const std::string kCfgContext = "Source=\"cfg_zav.xml\"";

// The message of the Poco exception the action raises, or "" when it raises none.
inline std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return "";
}

// The exception the action raises, cloned; null when it raises none.
inline std::unique_ptr<Poco::Exception> ExceptionOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Poco::Exception& e) {
        return std::unique_ptr<Poco::Exception>(e.clone());
    }
    return nullptr;
}

// Keeps a parsed fixture alive and hands out its document element.
class XmlFixture {
public:
    explicit XmlFixture(const std::string& text)
    {
        const pugi::xml_parse_result result = m_document.load_string(text.c_str());
        EXPECT_TRUE(result) << result.description() << " in\n" << text;
    }
    pugi::xml_node Root() const { return m_document.document_element(); }
    // The first element of that name anywhere in the document.
    pugi::xml_node Find(const char* name) const
    {
        return m_document.select_node((std::string("//") + name).c_str()).node();
    }

private:
    pugi::xml_document m_document;
};

// True when xmllint accepts the text as a well-formed document.
inline bool XmlLintAccepts(const std::string& text)
{
    char path[] = "/tmp/tvk-model-lint-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    close(fd);
    {
        std::ofstream file(path, std::ios::binary);
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" << text;
    }
    const int status = std::system((std::string("xmllint --noout ") + path + " 2>/dev/null").c_str());
    std::remove(path);
    return status == 0;
}

// The hub as its objects see it: a signal list and the named values.
class FakeDataModel : public CDataModelAccess {
public:
    CSignal* FindSignal(const std::string& symbol) override
    {
        for (CSignal* signal : signals)
            if (signal->GetSymbol() == symbol)
                return signal;
        return nullptr;
    }
    CVariableList& GetVariableList() override { return variables; }
    // Keeps each failure told, as "<place>: <message>".
    void TellStopFailure(const std::string& place, const std::exception_ptr& failure) override
    {
        try {
            std::rethrow_exception(failure);
        } catch (const Poco::Exception& e) {
            toldStopFailures.push_back(place + ": " + e.message());
        }
    }

    std::vector<CSignal*> signals;
    CVariableList variables;
    std::vector<std::string> toldStopFailures;
};

// A processing domain that records what the segment asks of it.
class FakeDomain : public CDomainBase {
public:
    explicit FakeDomain(std::string name, CDataVectorInfo* layout = nullptr, bool resampled = true)
        : m_name(std::move(name)), m_layout(layout), m_resampled(resampled)
    {
    }

    void Start() override { calls.push_back("Start"); }
    void Stop() override
    {
        calls.push_back("Stop");
        if (!failOnStop.empty())
            throw Poco::WriteFileException(failOnStop);
    }
    bool Process() override
    {
        calls.push_back("Process");
        if (failOnProcess)
            throw Poco::RuntimeException("domain failed");
        return produces;
    }
    void Pause() override { calls.push_back("Pause"); }
    void Resume() override { calls.push_back("Resume"); }
    void Rewrite() override { calls.push_back("Rewrite"); }
    bool Open() override
    {
        calls.push_back("Open");
        return true;
    }
    void Close() override { calls.push_back("Close"); }
    void SetResamplingParams(const std::string& signal, const std::string& method, const std::string& unit,
                             const std::string& step) override
    {
        m_signal = signal;
        m_method = method;
        m_unit = unit;
        m_step = step;
    }
    std::string GetResamplingSignal() const override { return m_signal; }
    std::string GetResamplingMethod() const override { return m_method; }
    std::string GetResamplingUnit() const override { return m_unit; }
    std::string GetResamplingStep() const override { return m_step; }
    void SetSegment(CSegment* segment) override { m_segment = segment; }
    CSegment* GetSegment() const override { return m_segment; }
    std::string GetName() const override { return m_name; }
    CDataVectorInfo* GetDataInfo() const override { return m_layout; }
    bool IsResampled() const override { return m_resampled; }

    std::vector<std::string> calls;
    bool produces = false;
    bool failOnProcess = false;
    // The failure of Stop; none when empty.
    std::string failOnStop;

private:
    std::string m_name;
    CDataVectorInfo* m_layout;
    bool m_resampled;
    std::string m_signal, m_method, m_unit, m_step;
    CSegment* m_segment = nullptr;
};

}  // namespace modeltest

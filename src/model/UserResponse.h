// A question to the operator that a processing step needs answered before the core goes on. The data
// model holds at most one pending request; the GUI shows its text and passes the answer to Respond.
#pragma once

#include <string>

class CDataModel;

class CUserResponse {
public:
    CUserResponse(CDataModel* dataModel, const std::string& name) { Init(dataModel, name); }
    virtual ~CUserResponse() = default;

    virtual void Init(CDataModel* dataModel, const std::string& name)
    {
        m_dataModel = dataModel;
        m_name = name;
    }
    virtual void SetRequestText(const std::string& text) { m_requestText = text; }
    virtual std::string GetRequestText() const { return m_requestText; }
    virtual void SetDetailText(const std::string& text) { m_detailText = text; }
    virtual std::string GetDetailText() const { return m_detailText; }
    // Subclasses act on the answer; the plain request only asks.
    virtual std::string Respond(const std::string& answer);
    virtual std::string GetName() const { return m_name; }

protected:
    CDataModel* GetDataModel() const { return m_dataModel; }

private:
    std::string m_name;
    CDataModel* m_dataModel = nullptr;
    std::string m_requestText;
    std::string m_detailText;
};

// Hands event text or an Event element to the first registered parser that accepts it. Owns its parsers.
#pragma once

#include "EventParser.h"

#include "core/ObjectCollection.h"

class CEventFactory {
public:
    CEventFactory() = default;
    virtual ~CEventFactory();
    CEventFactory(const CEventFactory&) = delete;
    CEventFactory& operator=(const CEventFactory&) = delete;

    virtual void SetCapacity(int capacity) { m_parsers.SetCapacity(capacity); }
    virtual void AddParser(CEventParser* parser) { m_parsers.Add(parser); }
    virtual bool ParseBuffer(CDataEvent* event, const char* bytes, int length);
    virtual bool ParseEvent(CDataEvent* event, const pugi::xml_node& eventNode);
    virtual bool Parse(CDataEvent* event, const std::string& text);

private:
    template <typename Call>
    bool FirstAccepting(Call call);

    CObjectCollection<CEventParser> m_parsers;
};

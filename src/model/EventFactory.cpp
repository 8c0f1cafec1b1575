/*
 * Runs the three kinds of event input through one shared search over the registered parsers, which
 * are deleted together with the factory.
 */
#include "EventFactory.h"

CEventFactory::~CEventFactory()
{
    for (int i = 0; i < m_parsers.count; ++i)
        delete m_parsers.items[i];
}

// Asks the parsers in the order they were added and stops at the first true, so a parser that
// accepts broadly hides those behind it. Without parsers the answer is false.
template <typename Call>
bool CEventFactory::FirstAccepting(Call call)
{
    for (int i = 0; i < m_parsers.count; ++i)
        if (call(*m_parsers.items[i]))
            return true;
    return false;
}

bool CEventFactory::ParseBuffer(CDataEvent* event, const char* bytes, int length)
{
    return FirstAccepting([&](CEventParser& parser) { return parser.ParseBuffer(event, bytes, length); });
}

bool CEventFactory::ParseEvent(CDataEvent* event, const pugi::xml_node& eventNode)
{
    return FirstAccepting([&](CEventParser& parser) { return parser.ParseEvent(event, eventNode); });
}

bool CEventFactory::Parse(CDataEvent* event, const std::string& text)
{
    return FirstAccepting([&](CEventParser& parser) { return parser.Parse(event, text); });
}

/*
 * Counts the records that are left without a stored event of the same text. Each added record
 * announces its text to the twins, each stored event is then offered to those texts, and the final
 * search uses the twins up, so a second search would find fewer.
 */
#include "UnstoredGuiEvents.h"

#include "model/DataEvent.h"

namespace UnstoredGuiEvents {

void CFinder::AddRecord(const CDataEvent& record)
{
    const CDataEventContent& content = record.Content();
    m_records.push_back({&m_twins.Expect(StoredGuiEventPlaces::TextWithoutPlace(record)),
                         StoredGuiEventPlaces::TwinStep(content, m_steps), StoredGuiEventPlaces::NameOf(content)});
}

void CFinder::AddStored(const CDataEvent& stored)
{
    m_twins.AddExpected(stored);
}

bool CFinder::TakesATwin(const S_Record& record)
{
    StoredGuiEventPlaces::S_Place twin;
    return m_twins.Take(*record.text, record.twinStep, twin);
}

S_Unstored CFinder::Find()
{
    // Those that name their steps take their twins first, as a replay lets them.
    std::vector<bool> lacking(m_records.size(), false);
    for (std::size_t k = 0; k < m_records.size(); ++k)
        if (m_records[k].twinStep >= 0)
            lacking[k] = !TakesATwin(m_records[k]);
    // Records with a negative twinStep choose last; choosing earlier, they could use up the twin
    // that a record naming its step needs.
    for (std::size_t k = 0; k < m_records.size(); ++k)
        if (m_records[k].twinStep < 0)
            lacking[k] = !TakesATwin(m_records[k]);
    S_Unstored unstored;
    // The count goes on after the names stop: 12 lacking records give count 12 and 10 names.
    for (std::size_t k = 0; k < m_records.size(); ++k) {
        if (!lacking[k])
            continue;
        ++unstored.count;
        if (unstored.named.size() < S_Unstored::kNamedAtMost)
            unstored.named.push_back(m_records[k].name);
    }
    return unstored;
}

}  // namespace UnstoredGuiEvents

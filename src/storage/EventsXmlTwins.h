// The events of a run's events.xml that records of the GUI's event file stand for, one to one. A record and the
// event events.xml stores of it hold the same text apart from the place (TextWithoutPlace): the run writes the
// record at once, and over it the same event once placed, while events.xml gets the placed event with its step. A
// record takes one stored event of its text, its twin, which no other record takes: two records of one text need
// two stored events of it. A record that names its place takes a twin on the step it names (TwinStep) before any
// record that names none takes one; those take the first of their text left, in stored order, in the file's order.
// Every stored event is added before the first is taken.
#pragma once

#include "StoredGuiEventPlaces.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

class CDataEvent;
struct CDataEventContent;

namespace StoredGuiEventPlaces {

// The step on which a record's twin stands: the step the record names, or the last where the stored measurement
// ends before it (a replay stores its event there); -1 for a record that names none, whose twin may stand anywhere.
int64_t TwinStep(const CDataEventContent& record, const S_Steps& steps);

class CEventsXmlTwins {
public:
    // An event events.xml stores, in its order.
    void Add(const CDataEvent& stored);
    // A text records hold, before the stored events are added with AddExpected; the text as kept, which stays in
    // place as long as the twins do.
    const std::string& Expect(std::string text);
    // Add, for an event whose text was expected alone: any other is no record's twin.
    void AddExpected(const CDataEvent& stored);
    // Takes the first twin of the text (a record's TextWithoutPlace) that no record took, on the step where one is
    // given (-1: any); false where there is none.
    bool Take(const std::string& text, int64_t step, S_Place& place);

private:
    // The stored events of one text, in stored order.
    struct S_OfText {
        std::vector<S_Place> places;
        std::vector<bool> taken;
        // Every twin before it is taken.
        std::size_t firstLeft = 0;
        // Where those of each step stand among them, for a text stored more than once: made at its first take on a
        // step.
        std::unordered_map<int64_t, std::deque<std::size_t>> onStep;
    };

    static void AddTo(S_OfText& twins, const CDataEventContent& stored);
    static bool TakeOnStep(S_OfText& twins, int64_t step, S_Place& place);
    static bool TakeFirstLeft(S_OfText& twins, S_Place& place);
    static bool TakeAt(S_OfText& twins, std::size_t position, S_Place& place);

    std::unordered_map<std::string, S_OfText> m_byText;
};

}  // namespace StoredGuiEventPlaces

// The GUI's events that events.xml lacks are found wherever they stand in the GUI's event file: each record is matched
// to one stored event of its text, on the step it names where it names one, and no stored event serves two records.
#include "storage/UnstoredGuiEvents.h"

#include "model/DataEvent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A Note of that text: placed on the step (its domain named with it), or for step -1 written before it was placed
// (SampleIndex 0 without its domain, the Distance of its sending).
struct S_Note {
    std::string text;
    int64_t step;
    double distance;
};

void Fill(CDataEvent& event, const S_Note& note)
{
    CDataEventContent& content = event.Content();
    content.symbol = "Note";
    content.description = note.text;
    content.distanceValue = note.distance;
    content.sampleIndex = note.step < 0 ? 0 : note.step;
    content.sampleIndexGroup = note.step < 0 ? "" : "TVK";
    content.locationValue = note.step < 0 ? 0.0 : 1000.0 + 0.25 * static_cast<double>(note.step);
}

void AddRecord(UnstoredGuiEvents::CFinder& finder, const S_Note& note)
{
    CDataEvent record;
    Fill(record, note);
    finder.AddRecord(record);
}

void AddStored(UnstoredGuiEvents::CFinder& finder, const S_Note& note)
{
    CDataEvent stored;
    Fill(stored, note);
    finder.AddStored(stored);
}

// The stored measurement: 8 steps of 0.25 m.
const StoredGuiEventPlaces::S_Steps kSteps{8, 0.25};

struct S_Case {
    const char* legend;
    std::vector<S_Note> records;
    std::vector<S_Note> stored;
    std::vector<std::string> unstored;
};

}  // namespace

TEST(UnstoredGuiEventsTest, EveryRecordWithoutItsOwnStoredEventIsFoundWhereverItStands)
{
    const S_Case cases[] = {
        {"a located Note placed after later Notes, killed before its step was stored",
         {{"early", 1, 0.3}, {"located", 7, 1.8}, {"behind 1", 4, 1.1}, {"behind 2", 5, 1.3}},
         {{"early", 1, 0.3}, {"behind 1", 4, 1.1}, {"behind 2", 5, 1.3}},
         {"located"}},
        {"two Notes of one text, one stored: the placed one has its own",
         {{"Weld", 2, 0.6}, {"located", -1, 0.6}, {"Weld", -1, 0.65}},
         {{"Weld", 2, 0.6}},
         {"located", "Weld"}},
        {"two Notes of one text written before their places, one stored",
         {{"Weld", -1, 0.6}, {"located", -1, 0.6}, {"Weld", -1, 0.65}},
         {{"Weld", 2, 0.6}},
         {"located", "Weld"}},
        {"a stored Note of the text on another step is not the one of a record naming its step",
         {{"Weld", 2, 0.6}, {"Weld", 6, 1.6}},
         {{"Weld", 2, 0.6}, {"Weld", 3, 0.8}},
         {"Weld"}},
        {"the last record missing",
         {{"first", 1, 0.3}, {"second", 2, 0.5}, {"last", -1, 1.9}},
         {{"first", 1, 0.3}, {"second", 2, 0.5}},
         {"last"}},
        {"named in the file's order, though those naming their steps are matched first",
         {{"sent", -1, 0.3}, {"placed", 6, 1.6}, {"stored", 2, 0.5}},
         {{"stored", 2, 0.5}},
         {"sent", "placed"}},
        {"every record stored, one written before its place on a later step than its Distance",
         {{"first", 1, 0.3}, {"twin", -1, 0.5}, {"twin", 3, 0.8}},
         {{"first", 1, 0.3}, {"twin", 3, 0.8}, {"twin", 5, 1.3}},
         {}},
        {"a record naming a step beyond the stored ones, stored by a replay on the last",
         {{"far", 40, 10.0}, {"near", 7, 1.8}},
         {{"near", 7, 1.8}, {"far", 7, 10.0}},
         {}},
    };
    for (const S_Case& tried : cases) {
        SCOPED_TRACE(tried.legend);
        UnstoredGuiEvents::CFinder finder(kSteps);
        for (const S_Note& record : tried.records)
            AddRecord(finder, record);
        for (const S_Note& stored : tried.stored)
            AddStored(finder, stored);
        const UnstoredGuiEvents::S_Unstored found = finder.Find();
        EXPECT_EQ(static_cast<int>(tried.unstored.size()), found.count);
        EXPECT_EQ(tried.unstored, found.named);
    }
}

// Fuzz run of what a GUI hands the real measurement core to store: start values (kilometrage direction,
// orientation, start kilometre), the operator's texts and custom data (with control characters, bytes that
// are no UTF-8, markup, placeholders, long texts), track events (seeds mutated, cut, spliced, texts pasted
// in raw) and measurement notes. The core either refuses a request with a reason, creating nothing for a refused start, or
// stores what it accepted; afterwards every measurement folder it left must open in an evaluation core and
// replay in the batch processor with exit code 0. The GUI part is bounded in starts and time;
// TVK_FUZZ_SEED repeats a run.
#include "support/RealCore.h"
#include "support/ReopenedMeasurements.h"
#include "support/SeededRandom.h"

#include <chrono>
#include <cstdint>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

// The first limit reached of starts, finished measurements and time ends the loop. With 26
// refusals the fourth measurement falls on start 30, so more refusals than that leave fewer than
// four to reopen.
const int kMaxStarts = 30;
const int kMeasurementsWanted = 4;
// Checked only between two starts, so a start in progress runs to its end and may pass the budget.
const int kTimeBudgetMs = 25000;
const int kStateBoundMs = 15000;
const int kMeasuringMs = 300;

// Builds the requests from one random stream, which the free functions also draw from through
// Pick. The values therefore depend on the order of all draws: an added or moved Pick changes
// everything that follows it under the same seed.
class StoredValueMutator {
public:
    explicit StoredValueMutator(unsigned seedOffset) : m_random(seedOffset) {}

    pb::CommandStartMeasurement NextStart()
    {
        pb::CommandStartMeasurement start;
        start.set_measurementmode(pb::continuous);
        pb::UserInfo* user = start.mutable_userinfo();
        user->set_name(Text());
        user->set_note(Text());
        user->set_kilometrage(Sign());
        user->set_orientation(Sign());
        user->set_startkm(StartKm());
        const char* const kKeys[] = {"SingleLine", "Line name", "Line description", "Line code", "Line track", "Other"};
        // Zero to three entries. Nothing keeps the keys distinct, so one start may carry the same
        // key twice.
        for (std::size_t i = Pick(4); i > 0; --i) {
            pb::KeyValue* entry = user->add_customdata();
            // One key in eight is free text, which may be empty or hold broken bytes; the others
            // come from the list.
            entry->set_key(Pick(8) == 0 ? Text() : kKeys[Pick(sizeof kKeys / sizeof kKeys[0])]);
            // The value follows the key actually set, so only an entry keyed SingleLine gets the
            // flag-like values.
            entry->set_value(entry->key() == "SingleLine" ? SingleLine() : Text());
        }
        return start;
    }

    pb::CommandInsertTrackEvents NextEvents()
    {
        pb::CommandInsertTrackEvents events;
        for (std::size_t i = 1 + Pick(2); i > 0; --i)
            events.add_trackeventsxml(EventXml());
        return events;
    }

    pb::CustomCommand NextNotes()
    {
        pb::CustomCommand notes;
        notes.set_commandid("SetMeasurementNotes");
        pb::KeyValue* note = notes.add_parameters();
        note->set_key("Notes");
        note->set_value(Text());
        return notes;
    }

    std::size_t Pick(std::size_t bound) { return m_random.Pick(bound); }

private:
    // Mostly what a GUI sends; now and then a value the header loader refuses.
    int32_t Sign()
    {
        // Four draws in five give -1 or 1. The remaining fifth is split between this list of edge
        // values and any number from 0 up.
        const int32_t kOthers[] = {0, 2, -2, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
        if (Pick(5) != 0)
            return Pick(2) == 0 ? -1 : 1;
        // The bound is unsigned because 2^31 does not fit a signed 32-bit int. The largest draw is
        // 2^31 - 1 = 2147483647, which the cast keeps unchanged.
        return Pick(2) == 0 ? kOthers[Pick(sizeof kOthers / sizeof kOthers[0])] : static_cast<int32_t>(Pick(1u << 31));
    }

    double StartKm()
    {
        // Each value is equally likely, so two starts in seven carry a start kilometre that is not
        // finite.
        const double kValues[] = {0.0, -1.5, 123456.789, 1e300, -1e-300, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()};
        return kValues[Pick(sizeof kValues / sizeof kValues[0])];
    }

    std::string SingleLine()
    {
        // The doubled "1" makes that value twice as likely as each of the others.
        const char* const kValues[] = {"0", "1", "1", "2", "-1", "x", ""};
        return Pick(6) == 0 ? Text() : kValues[Pick(sizeof kValues / sizeof kValues[0])];
    }

    std::string SeedText()
    {
        // The seed with the NUL passes its length, 12, because a string built from the bare
        // literal would end at the NUL and hold only the four characters before it.
        const std::string kSeeds[] = {"Operator",
                                      "",
                                      "Tab\tand\r\nline breaks",
                                      "Strecke \xc3\xa4 \xe2\x82\xac \xf0\x9f\x9a\x86",
                                      "<markup & \"quotes\" 'and' ]]>",
                                      "{IDENT_NAME} {MEAS_TIMESTAMP}",
                                      "no UTF-8 \xff\xfe",
                                      "surrogate \xed\xa0\x80",
                                      "non-character \xef\xbf\xbe",
                                      "bell \x07",
                                      std::string("NUL \0 inside", 12),
                                      "DEL \x7f",
                                      std::string(3000, 'a')};
        return kSeeds[Pick(sizeof kSeeds / sizeof kSeeds[0])];
    }

    // Texts a GUI sends, most of them fit for storing: a seed one time in four, and one in eight mutated at
    // the byte level.
    std::string Text()
    {
        std::string text = Pick(4) == 0 ? SeedText() : "Operator " + std::to_string(Pick(1000));
        switch (Pick(16)) {
        case 0:
            m_random.Flip(text, 0, text.size(), 1 + Pick(3));
            break;
        case 1:
            // The position runs from 0 to the size inclusive, so bytes can also land behind the
            // last character, and an empty text takes them at 0.
            text.insert(Pick(text.size() + 1), m_random.Bytes(1 + Pick(4)));
            break;
        default:
            break;
        }
        return text;
    }

    std::string EventSeed()
    {
        const char* const kUnits[] = {"m", "km", "mm", ""};
        const std::string unit = Pick(10) == 0 ? "furlong" : kUnits[Pick(sizeof kUnits / sizeof kUnits[0])];
        // Half of the descriptions are properly escaped. The other half go in raw, so a text with
        // markup characters can break the XML around it.
        const std::string description = Pick(2) == 0 ? "Weiche &lt;" + std::to_string(Pick(100)) + "&gt;" : Text();
        // All nine seeds are built on each call, so the texts of those not chosen use up random
        // draws too. The first is taken in two calls of three and again in a ninth of the rest, 19
        // of 27 or about 70 percent.
        const std::string kSeeds[] = {
            "<Event><Symbol>Note</Symbol><Origin>2</Origin><Description>" + description +
                "</Description><Distance Unit=\"" + unit + "\">12.5</Distance><Level>0</Level>"
                "<Visibility>1</Visibility><Using>0</Using></Event>",
            "<Events><EventList><Event><Symbol>KM</Symbol><Origin>2</Origin><Location Unit=\"" + unit +
                "\">nan</Location><SampleIndex>99999999999</SampleIndex><Level>70000</Level><Visibility>1</Visibility>"
                "<Using>0</Using><Data DataVersion=\"3\"><Parameter ID=\"" + Text() + "\" Unit=\"m\">" + Text() +
                "</Parameter><Result ID=\"r\">1</Result></Data></Event></EventList></Events>",
            "<Event><Symbol>" + Text() + "</Symbol><Origin>1</Origin><Level>0</Level><Visibility>0</Visibility>"
                "<Using>1</Using></Event>",
            "<Event><Symbol>&#1;</Symbol><Origin>2</Origin><Level>0</Level><Visibility>1</Visibility>"
                "<Using>0</Using></Event>",
            "<a/>",
            "<x>1</x>",
            "<Event/>",
            "<Event",
            ""};
        // Most of them the event a GUI sends.
        return kSeeds[Pick(3) != 0 ? 0 : Pick(sizeof kSeeds / sizeof kSeeds[0])];
    }

    std::string EventXml()
    {
        // Five results in eight stay as the seed was built; the other three are flipped, cut or
        // spliced.
        std::string xml = EventSeed();
        switch (Pick(8)) {
        case 0:
            m_random.Flip(xml, 0, xml.size(), 1 + Pick(4));
            break;
        case 1:
            // The new length lies between 0 and the present size, so the cut can leave nothing or
            // everything.
            xml.resize(Pick(xml.size() + 1));
            break;
        case 2:
            // Two complete events in a row have two root elements, which is not well-formed XML.
            xml += EventSeed();
            break;
        default:
            break;
        }
        return xml;
    }

    SeededRandom m_random;
};

// The starts include the refused ones, while a measurement counts only once it has been stopped.
// One track-event request may hold two events.
struct FuzzFigures {
    int starts = 0;
    int refusedStarts = 0;
    int measurements = 0;
    int eventRequests = 0;
    int refusedEventRequests = 0;

    void Print() const
    {
        std::cout << "fuzz (stored values): " << starts << " starts, " << refusedStarts << " refused, " << measurements
                  << " measurements; " << eventRequests << " track-event requests, " << refusedEventRequests
                  << " refused" << std::endl;
    }
};

// A missing reason becomes an empty text, which fails the checks of both callers.
std::string Reason(const pb::SuccessResponse& answer)
{
    return answer.has_failurereason() ? answer.failurereason().msgid() : "";
}

// Inserts a few mutated track events into the running measurement; a refusal must say why.
void InsertTrackEvents(GuiOperator& gui, StoredValueMutator& mutator, FuzzFigures& figures)
{
    for (std::size_t i = 1 + mutator.Pick(4); i > 0; --i) {
        const pb::SuccessResponse answer = gui.Command(pb::mc_CommandInsertTrackEvents, mutator.NextEvents());
        ++figures.eventRequests;
        if (!answer.wasactionsuccessful()) {
            ++figures.refusedEventRequests;
            EXPECT_NE(std::string::npos, Reason(answer).find("Cannot insert Event[")) << Reason(answer);
        }
    }
}

// One start: refused with a reason and without a folder, or measured briefly with track events and stopped.
void StartOnce(GuiOperator& gui, const CoreDataFolder& folder, StoredValueMutator& mutator, FuzzFigures& figures)
{
    // Taken before the request, so that a folder left by a refused start shows as a difference.
    const std::size_t foldersBefore = folder.Measurements().size();
    const pb::SuccessResponse answer = gui.Command(pb::mc_CommandStartMeasurement, mutator.NextStart());
    ++figures.starts;
    if (!answer.wasactionsuccessful()) {
        ++figures.refusedStarts;
        EXPECT_FALSE(Reason(answer).empty()) << "a refused start says why";
        // The folders are counted only once the core is back at HW up, the state from which the
        // next start is made.
        ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs));
        EXPECT_EQ(foldersBefore, folder.Measurements().size()) << "a refused start creates no folder: " << Reason(answer);
        return;
    }
    // A failed assertion leaves only this function; the loop in the test sees it through
    // HasFatalFailure and makes no further start.
    ASSERT_TRUE(gui.WaitForState("Measuring", kStateBoundMs));
    InsertTrackEvents(gui, mutator, figures);
    // About half of the measurements get notes. The answer is not looked at, so a refusal is as
    // good as an acceptance.
    if (mutator.Pick(2) == 0)
        gui.Command(pb::mc_CustomCommand, mutator.NextNotes());
    std::this_thread::sleep_for(std::chrono::milliseconds(kMeasuringMs));
    gui.StopMeasurement();
    ++figures.measurements;
}

// Searches the output as well as relying on the exit code, since the undefined-behaviour sanitizer
// by default reports a runtime error and lets the program go on.
bool HasSanitizerReport(const std::string& output)
{
    return output.find("AddressSanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos ||
           output.find("LeakSanitizer") != std::string::npos;
}

}  // namespace

TEST(MeasurementStartFuzzTest, EveryMeasurementTheCoreAcceptedOpensAndReplays)
{
    // Declared outside the block below, so the folder outlives the measurement core and its GUI,
    // which are gone before the measurements are reopened.
    CoreDataFolder folder;
    StoredValueMutator mutator(20);
    FuzzFigures figures;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        // The time starts after HW up, so a slow launch of the core takes nothing from the budget.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeBudgetMs);
        while (figures.starts < kMaxStarts && figures.measurements < kMeasurementsWanted &&
               std::chrono::steady_clock::now() < deadline && !::testing::Test::HasFatalFailure())
            StartOnce(gui, folder, mutator, figures);
        figures.Print();
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
        EXPECT_FALSE(HasSanitizerReport(core.Output())) << core.Output();
    }
    // Comes after the block, so that the core is still asked to quit and its output checked when a
    // start has failed.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // Without this, a run with no measurement would pass: zero folders match zero measurements.
    EXPECT_GE(figures.measurements, 1) << "the run made no measurement to open";
    // Four measurements must have left exactly four folders; a surplus one would come from a start
    // that was refused or not finished.
    EXPECT_EQ(static_cast<std::size_t>(figures.measurements), folder.Measurements().size());
    ReopenedMeasurements::ExpectEachOpensAndReplays(folder);
}

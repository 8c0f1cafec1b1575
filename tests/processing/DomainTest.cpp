#include "ChainFixture.h"

#include "processing/DataProcessorBase.h"
#include "processing/Domain.h"
#include "processing/Resampler.h"

#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using chaintest::ChainModel;
using chaintest::ExceptionOf;
using chaintest::MessageOf;
using chaintest::RecordRing;

namespace {

// A resampler that produces a record when told to and logs every call.
class ScriptedResampler : public CResampler {
public:
    // Keeps a reference to the caller's list, which must outlive this object. Giving the same list
    // to both doubles is what makes their order comparable.
    explicit ScriptedResampler(std::vector<std::string>& log) : m_log(log) {}
    void Start() override { Note("resampler.Start"); }
    void Stop() override { Note("resampler.Stop"); }
    bool Process() override
    {
        // Noted before the failure is raised, so a call that throws appears in the log too.
        Note("resampler.Process");
        // An empty text means no failure; any other text becomes the message of the exception,
        // which the domain is expected to nest.
        if (!failWith.empty())
            throw ZavAggregateException(failWith);
        return produces;
    }
    void Pause() override { Note("resampler.Pause"); }
    void Resume() override { Note("resampler.Resume"); }
    void Rewrite() override { Note("resampler.Rewrite"); }

    bool produces = false;
    std::string failWith;

private:
    void Note(const char* call) { m_log.push_back(call); }
    std::vector<std::string>& m_log;
};

// Records only Start, Stop and Process, so a log without other processor entries says nothing
// about further calls. Its Start is noted before it can fail.
class ScriptedProcessor : public CDataProcessorBase {
public:
    explicit ScriptedProcessor(std::vector<std::string>& log) : m_log(log) {}
    void Start() override
    {
        m_log.push_back("processor.Start");
        if (failOnStart)
            throw ZavDataModuleException("KmModule::Start");
    }
    void Stop() override { m_log.push_back("processor.Stop"); }
    void Process() override { m_log.push_back("processor.Process"); }

    bool failOnStart = false;

private:
    std::vector<std::string>& m_log;
};

// The domain gets plain pointers to the model, the ring and both stages. It is declared last, so
// it is destroyed first, while they still exist; the log stands before the doubles that refer to
// it.
class DomainTest : public ::testing::Test {
protected:
    void SetUp() override { domain.Init("TVK", &model, &ring.buffer, &resampler, &processor); }

    ChainModel model;
    RecordRing ring{4};
    std::vector<std::string> log;
    ScriptedResampler resampler{log};
    ScriptedProcessor processor{log};
    CDomain domain;
};

}  // namespace

TEST(Domain, InitNeedsDataModelAndBuffer)
{
    ChainModel model;
    RecordRing ring{2};
    CDomain domain;
    // The message carries the name passed to the very call that failed, and the same domain can
    // still be initialised properly afterwards.
    EXPECT_EQ("Domain 'TVK' - init - incorrect inicialization!",
              MessageOf([&] { domain.Init("TVK", nullptr, &ring.buffer, nullptr, nullptr); }));
    EXPECT_EQ("Domain 'Event' - init - incorrect inicialization!",
              MessageOf([&] { domain.Init("Event", &model, nullptr, nullptr, nullptr); }));
    domain.Init("Event", &model, &ring.buffer, nullptr, nullptr);
    EXPECT_EQ("Event", domain.GetName());
    EXPECT_EQ(ring.buffer.GetInfo(), domain.GetDataInfo());
    // An empty ring reports -1 here, and a domain counts as resampled by default even without a
    // resampler.
    EXPECT_EQ(-1, domain.GetRecordCount());
    EXPECT_TRUE(domain.IsResampled());
}

TEST_F(DomainTest, ResamplerLearnsDomainAndParameters)
{
    EXPECT_EQ("TVK", resampler.GetDomainName());
    EXPECT_EQ(&domain, resampler.GetDomain());
    domain.SetResamplingParams("ln", "Equidistant", "m", "0.25");
    EXPECT_EQ(0.25, resampler.GetStep());

    // A list of its own keeps the late resampler's calls out of the fixture's log.
    std::vector<std::string> otherLog;
    ScriptedResampler late(otherLog);
    // The domain keeps its parameters and hands them to a resampler set later, so the order of
    // SetResamplingParams and SetResampler does not matter.
    domain.SetResampler(&late);
    EXPECT_EQ("ln", late.GetResamplingSignal());
    EXPECT_EQ(0.25, late.GetStep());
    EXPECT_EQ("TVK", late.GetDomainName());
    late.SetDomain(nullptr);
    EXPECT_EQ("TVK", late.GetDomainName()) << "a null domain keeps the name";
}

TEST_F(DomainTest, ProcessorRunsOnlyAfterAProducedRecord)
{
    EXPECT_FALSE(domain.Process());
    resampler.produces = true;
    EXPECT_TRUE(domain.Process());
    // Two steps but only one processor call: the first step produced nothing and ended at the
    // resampler.
    EXPECT_EQ((std::vector<std::string>{"resampler.Process", "resampler.Process", "processor.Process"}), log);
    int64_t total = -1, resampling = -1, processing = -1, saving = -1;
    domain.GetTimes(total, resampling, processing, saving);
    EXPECT_GE(total, 0);
    // Real durations vary from run to run, so the test checks only that the total is not negative
    // and equals the sum of its two parts.
    EXPECT_EQ(total, resampling + processing);
}

TEST_F(DomainTest, LifeCycleReachesTheStagesInOrder)
{
    // Puts records into the ring first; on an empty ring the -1 after Start would prove nothing.
    ring.FillUpTo(2);
    domain.Start();
    EXPECT_EQ(-1, ring.buffer.GetLast()) << "the start empties the buffer";
    domain.Pause();
    domain.Resume();
    domain.Rewrite();
    domain.Stop();
    // The resampler comes before the processor on Stop as well as on Start, so the stages are not
    // stopped in reverse.
    EXPECT_EQ((std::vector<std::string>{"resampler.Start", "processor.Start", "resampler.Pause", "resampler.Resume",
                                        "resampler.Rewrite", "resampler.Stop", "processor.Stop"}),
              log);
}

TEST_F(DomainTest, StageErrorsNameTheDomainAndNestTheCause)
{
    resampler.failWith = "aggregate broke";
    // The domain wraps the stage's exception in one of its own that names the domain, and the
    // original message stays reachable through nested().
    auto error = ExceptionOf([&] { domain.Process(); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavDataProcessException*>(error.get()));
    EXPECT_EQ("Domain 'TVK'- Process error", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("aggregate broke", error->nested()->message());

    processor.failOnStart = true;
    // Drops the resampler.Process entry of the first half. The failWith still set does no harm, as
    // only the resampler's Process looks at it.
    log.clear();
    EXPECT_EQ("Domain 'TVK'- Process error during start", MessageOf([&] { domain.Start(); }));
    EXPECT_EQ((std::vector<std::string>{"resampler.Start", "processor.Start"}), log);
}

// The processor is present but stays idle, because without a resampler no record is ever produced
// for it.
TEST(Domain, DomainWithoutResamplerRunsNothing)
{
    ChainModel model;
    RecordRing ring{4};
    std::vector<std::string> log;
    ScriptedProcessor processor(log);
    CDomain domain;
    domain.Init("TVK", &model, &ring.buffer, nullptr, &processor);
    EXPECT_FALSE(domain.Process());
    domain.Pause();
    domain.Resume();
    domain.Rewrite();
    EXPECT_TRUE(log.empty());
}

TEST(Domain, EventDomainKeepsItsBuffer)
{
    ChainModel model;
    RecordRing ring{4};
    CDomain domain;
    domain.Init("Event", &model, &ring.buffer, nullptr, nullptr);
    domain.SetClearBuffer(false);
    domain.SetResampled(false);
    // Index 1 as the newest record is the mark to watch: it survives Start, Open and Close while
    // clearing is off, and one Close with clearing on brings it to -1.
    ring.FillUpTo(1);
    domain.Start();
    domain.Open();
    domain.Close();
    EXPECT_EQ(1, ring.buffer.GetLast());

    domain.SetClearBuffer(true);
    domain.Close();
    EXPECT_EQ(-1, ring.buffer.GetLast());
}

// The step is converted by its unit: 1500 with km gives 1.5, while m or an empty unit leaves the
// number as it is. A missing or unreadable number gives NaN, but an unknown unit throws.
TEST(Domain, SamplingStepThroughTheUnitTable)
{
    ChainModel model;
    RecordRing ring{2};
    CDomain domain;
    domain.Init("TVK", &model, &ring.buffer, nullptr, nullptr);
    const struct {
        const char* step;
        const char* unit;
        double expected;
        const char* text;
    } rows[] = {
        {"0.25", "m", 0.25, "0.25"},
        {"100", "", 100.0, "100"},
        {"1500", "km", 1.5, "1.5"},
    };
    for (const auto& row : rows) {
        domain.SetResamplingParams("ln", "Equidistant", row.unit, row.step);
        EXPECT_EQ(row.expected, domain.GetSamplingStep()) << row.step << " " << row.unit;
        EXPECT_EQ(row.text, domain.GetSamplingStepText()) << row.step << " " << row.unit;
    }
    domain.SetResamplingParams("", "NONE", "", "");
    // NaN is unequal even to itself, so a comparison with EXPECT_EQ could not pass here.
    EXPECT_TRUE(std::isnan(domain.GetSamplingStep()));
    EXPECT_EQ("", domain.GetSamplingStepText());
    domain.SetResamplingParams("ln", "Equidistant", "m", "abc");
    EXPECT_TRUE(std::isnan(domain.GetSamplingStep()));
    // An unknown unit is accepted when set and complained about only when the step is read; the
    // signal and unit stay readable after that.
    domain.SetResamplingParams("ln", "Equidistant", "cm", "1");
    EXPECT_EQ("UnitConverter::ToUnit - unknown Unit='cm'", MessageOf([&] { domain.GetSamplingStep(); }));
    EXPECT_EQ("ln", domain.GetResamplingSignal());
    EXPECT_EQ("cm", domain.GetResamplingUnit());
}

TEST(Domain, SeekingMakesTheBufferHoldTheIndex)
{
    // The ring holds four records, so a newest index of 9 means 6 to 9 are held, and seeking 2
    // restarts at 2 alone. With 5 the ring holds 2 to 5: seeking 4 changes nothing, while seeking
    // 7 appends 6, 7 and 8, which pushes the oldest out and leaves 5 to 8.
    const struct {
        const char* legend;
        int lastBefore;  // -1: empty ring
        int seek;
        int first;
        int last;
    } rows[] = {
        {"empty ring: only the index", -1, 7, 7, 7},
        {"older than the oldest: restart there", 9, 2, 2, 2},
        {"already held: nothing", 5, 4, 2, 5},
        {"two beyond the newest: three appended", 5, 7, 5, 8},
    };
    for (const auto& row : rows) {
        ChainModel model;
        CSignal* ln = model.AddSignal("ln", VALUE_FLOAT64, 0);
        RecordRing ring{4, {ln}};
        CDomain domain;
        domain.Init("TVK", &model, &ring.buffer, nullptr, nullptr);
        if (row.lastBefore >= 0)
            ring.FillUpTo(row.lastBefore);
        // Leaves a mark in the buffer's state, so that a restart can be seen to wipe it.
        ring.buffer.GetState()->SetFrom(0, 3);
        domain.Load(row.seek);
        EXPECT_EQ(row.first, ring.buffer.GetFirst()) << row.legend;
        EXPECT_EQ(row.last, ring.buffer.GetLast()) << row.legend;
        // True only for the second row, where 2 lies below the oldest index held, 9 - 3 = 6.
        if (row.seek < row.lastBefore - 3) {
            EXPECT_EQ(-1, ring.buffer.GetState()->GetFrom(0)) << row.legend << ": written ranges cleared";
        }
    }
}

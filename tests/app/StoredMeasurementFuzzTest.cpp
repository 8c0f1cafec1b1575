// Fuzz run of opening stored measurements with the real program: one measurement is recorded, then copies
// of it are broken the ways disks, copies and editors break files (heads and records of signal and channel
// files cut short or with flipped bytes, header.xml and events.xml cut, garbled or missing, a file
// emptied), each copy once by a fixed recipe and some more at random. The evaluation core opens every
// copy and reads what opened; the batch processor replays the copies. Each must end in a clear answer:
// never a crash, a sanitizer report or a hang, and a batch run over a broken copy exits with an error.
// TVK_FUZZ_SEED repeats a run.
#include "support/RealCore.h"
#include "support/SeededRandom.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <thread>

using namespace realcore;

namespace {

const int kBatchExitTimeoutMs = 30000;
const int kRandomVariants = 8;
const std::size_t kHeadBytes = 8192;

// Which reader must see the damage: the evaluation refuses a header.xml it cannot read and opens a
// measurement with a damaged data file without that file's signals; the batch processor reads header.xml and
// replays the card's channel files.
enum EMustFail { kMayPass = 0, kOpenFails = 1, kBatchFails = 2, kBothFail = 3 };

struct Variant {
    std::string legend;
    std::string name;  // the copy's folder in data/
    EMustFail mustFail;
};

class MeasurementBreaker {
public:
    MeasurementBreaker(const CoreDataFolder& folder, const std::string& original)
        : m_folder(folder), m_original(original)
    {
    }

    // A copy of the original with one file changed by the edit; the copy's name sorts after the original.
    template <typename Edit>
    Variant Make(const std::string& legend, const std::string& file, EMustFail mustFail, Edit edit)
    {
        const std::string name = Poco::Path(m_original).getFileName() + "_broken" + std::to_string(++m_count);
        const std::string copy = m_folder.Path("data/" + name);
        Poco::File(m_original).copyTo(copy);
        const std::string path = copy + "/" + file;
        std::string bytes = CoreDataFolder::ReadText(path);
        if (edit(bytes))
            CoreDataFolder::WriteText(path, bytes);
        else
            Poco::File(path).remove();
        return {legend + " (" + file + ")", name, mustFail};
    }

    std::size_t Pick(std::size_t bound) { return m_random.Pick(bound); }
    void Flip(std::string& bytes, std::size_t begin, std::size_t end, std::size_t count)
    {
        m_random.Flip(bytes, begin, end, count);
    }

private:
    const CoreDataFolder& m_folder;
    std::string m_original;
    SeededRandom m_random;
    int m_count = 0;
};

std::vector<Variant> BreakCopies(MeasurementBreaker& breaker)
{
    std::vector<Variant> variants;
    auto cut = [](std::size_t size) {
        return [size](std::string& bytes) {
            bytes.resize(std::min(size, bytes.size()));
            return true;
        };
    };
    auto remove = [](std::string&) { return false; };
    variants.push_back(breaker.Make("head cut short", "Signal_ln.dat", kMayPass, cut(100)));
    variants.push_back(breaker.Make("head cut at its end", "Signal_km.dat", kMayPass, cut(kHeadBytes - 1)));
    variants.push_back(breaker.Make("head cut short", "Channel_TVK_BRX01_irc_000.dat", kBatchFails, cut(300)));
    variants.push_back(breaker.Make("emptied", "Channel_TVK_VNX01_prf_000.dat", kMayPass, cut(0)));
    variants.push_back(breaker.Make("last record cut", "Signal_ln.dat", kMayPass,
                                    [](std::string& bytes) { bytes.resize(bytes.size() - 3); return true; }));
    variants.push_back(breaker.Make("head bytes flipped", "Signal_VK.dat", kMayPass, [&](std::string& bytes) {
        breaker.Flip(bytes, 0, kHeadBytes, 40);
        return true;
    }));
    variants.push_back(
        breaker.Make("record bytes flipped", "Channel_TVK_VNX02_prf_000.dat", kMayPass, [&](std::string& bytes) {
            breaker.Flip(bytes, kHeadBytes, bytes.size(), 200);
            return true;
        }));
    variants.push_back(breaker.Make("cut in half", "header.xml", kBothFail,
                                    [](std::string& bytes) { bytes.resize(bytes.size() / 2); return true; }));
    variants.push_back(breaker.Make("missing", "header.xml", kBothFail, remove));
    variants.push_back(breaker.Make("bytes flipped", "header.xml", kMayPass, [&](std::string& bytes) {
        breaker.Flip(bytes, 0, bytes.size(), 30);
        return true;
    }));
    variants.push_back(breaker.Make("cut in half", "events.xml", kMayPass,
                                    [](std::string& bytes) { bytes.resize(bytes.size() / 2); return true; }));
    variants.push_back(breaker.Make("bytes flipped", "events.xml", kMayPass, [&](std::string& bytes) {
        breaker.Flip(bytes, 0, bytes.size(), 20);
        return true;
    }));
    const char* const kFiles[] = {"Signal_ln.dat", "Signal_PowerGauge.dat", "Channel_TVK_BRX01_ad_003.dat",
                                  "Channel_TVK_GPS01_gps_001.dat", "Channel_TVK_GUI01_event_000.dat",
                                  "Channel_TVK_VNX01_stat_000.dat", "header.xml", "events.xml"};
    for (int i = 0; i < kRandomVariants; ++i) {
        const std::string file = kFiles[breaker.Pick(sizeof kFiles / sizeof kFiles[0])];
        variants.push_back(breaker.Make("random damage " + std::to_string(i), file, kMayPass, [&](std::string& bytes) {
            if (breaker.Pick(2) == 0)
                bytes.resize(breaker.Pick(bytes.size() + 1));
            else
                breaker.Flip(bytes, 0, bytes.size(), 1 + breaker.Pick(60));
            return true;
        }));
    }
    return variants;
}

bool HasSanitizerReport(const std::string& output)
{
    return output.find("AddressSanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos ||
           output.find("LeakSanitizer") != std::string::npos;
}

// Reads what an opened copy offers: its description and a range of every signal, as a GUI shows them.
void ReadOpenedMeasurement(GuiOperator& gui)
{
    const auto info = gui.Client().Ask<pb::ResponseMeasurementInfo>(
        pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(), pb::mc_ResponseMeasurementInfo);
    pb::RequestSignalData request;
    for (const pb::SignalInfo& signal : info.signalinfo()) {
        pb::SignalDataRange* range = request.add_signaldataranges();
        *range->mutable_signalkey() = signal.signalkey();
        range->set_startindex(0);
        range->set_stopindex(signal.numberofsamples() + 2);
    }
    gui.Client().Ask<pb::ResponseSignalData>(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData);
}

}  // namespace

TEST(StoredMeasurementFuzzTest, BrokenCopiesGiveAClearAnswerInEvaluationAndBatchMode)
{
    CoreDataFolder folder;
    const std::string original = RecordMeasurement(folder);
    ASSERT_FALSE(original.empty());
    MeasurementBreaker breaker(folder, original);
    const std::vector<Variant> variants = BreakCopies(breaker);

    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        for (const Variant& variant : variants) {
            SCOPED_TRACE(variant.legend);
            pb::CommandOpenMeasurement open;
            open.set_measurementpath(variant.name);
            const pb::SuccessResponse answer = gui.Command(pb::mc_CommandOpenMeasurement, open);
            ASSERT_TRUE(core.IsRunning()) << core.Output();
            if (answer.wasactionsuccessful()) {
                ReadOpenedMeasurement(gui);
            } else {
                EXPECT_TRUE(answer.has_failurereason() && !answer.failurereason().msgid().empty());
                // As a GUI does, the next request waits until the core is back from the failed open.
                ASSERT_TRUE(gui.WaitForState("HWStandby", 30000));
            }
            if ((variant.mustFail & kOpenFails) != 0) {
                EXPECT_FALSE(answer.wasactionsuccessful());
            }
            ASSERT_TRUE(core.IsRunning()) << core.Output();
        }
        EXPECT_EQ(0, gui.Quit()) << core.Output();
        EXPECT_FALSE(HasSanitizerReport(core.Output())) << core.Output();
    }

    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.legend);
        CoreProcess batch(folder, "/proc", {}, {"/input:" + variant.name});
        const int exitCode = batch.WaitForExit(kBatchExitTimeoutMs);
        ASSERT_NE(CoreProcess::kNotEnded, exitCode) << "the batch processor hangs\n" << batch.Output();
        EXPECT_GE(exitCode, 0) << "the batch processor ended by a signal\n" << batch.Output();
        EXPECT_FALSE(HasSanitizerReport(batch.Output())) << batch.Output();
        if ((variant.mustFail & kBatchFails) != 0) {
            EXPECT_NE(0, exitCode) << "the batch processor reports success over a broken measurement";
        }
    }
}

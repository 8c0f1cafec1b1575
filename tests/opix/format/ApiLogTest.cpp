// The library log: line formats, verbosity, the handler (also one that logs from inside its callback),
// file blocks and logging from several threads at once.
#include "TestFiles.h"

#include <opix/ApiLog.h>
#include <opix/ErrorHandler.h>
#include <opix/LogSource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

using namespace opix;

namespace {

// Keeps what the log hands over. The mutex covers only handleError(), so the lists are to be read
// when no thread logs any more.
class RecordingHandler : public ErrorHandler {
public:
    void handleError(int severity, const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        severities.push_back(severity);
        lines.push_back(line);
    }
    // Entry i belongs to entry i of lines.
    std::vector<int> severities;
    std::vector<std::string> lines;

private:
    std::mutex m_mutex;
};

// Installs a handler for one test and removes it again.
struct InstalledHandler {
    // The log is one shared instance and keeps a plain pointer. Declare the handler before this
    // object: destruction runs in reverse, so the log lets go of the handler before it dies.
    explicit InstalledHandler(ErrorHandler* handler) { ApiLog::instance()->setErrorHandler(handler); }
    // Sets no handler rather than the one before, so two of these must not be nested.
    ~InstalledHandler() { ApiLog::instance()->setErrorHandler(nullptr); }
};

} // namespace

TEST(ApiLog, BodyFormats)
{
    // The rows fix details that are easy to disturb: a message leaves out even a nonzero code, a
    // file puts the blank before the last colon instead of after it, and an unknown severity
    // prints neither name nor code.
    struct Row {
        const char* legend;
        int32_t code;
        int severity;
        const char* file;
        int32_t line;
        const char* expected;
    } rows[] = {
        {"message prints no code", 5, ApiLog::SevMessage, nullptr, 0, "Message: text"},
        {"error without file", 6002, ApiLog::SevError, nullptr, 0, "Error: 6002 : text"},
        {"warning with file", -3, ApiLog::SevWarning, "Camera.cpp", 12, "Warning: -3 (Camera.cpp:12) :text"},
        {"fatal", 1, ApiLog::SevFatal, nullptr, 0, "Fatal: 1 : text"},
        {"message with file", 0, ApiLog::SevMessage, "a.cpp", 7, "Message: (a.cpp:7) :text"},
        {"unknown severity", 9, 4, nullptr, 0, ": text"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ApiLog::formatBody(row.code, "text", row.severity, row.file, row.line), row.expected) << row.legend;
    }
}

// The last argument of log() is the level of a line. It passes when it is not above the source's
// verbosity, which starts at 1.
TEST(ApiLog, HandlerGetsTimedSourcedLinesUpToTheVerbosity)
{
    RecordingHandler handler;
    InstalledHandler installed(&handler);
    std::unique_ptr<LogSource> source(ApiLog::instance()->createSource("192.168.0.10_Camera"));
    EXPECT_EQ(source->getVerbosity(), 1u);
    source->log(6002, "Fifo full", ApiLog::SevError, nullptr, 0, 0);
    source->log(0, "detail 1", ApiLog::SevMessage, nullptr, 0, 1);
    // Level 2 against verbosity 1: this line is dropped, which leaves three of the four calls.
    source->log(0, "detail 2", ApiLog::SevMessage, nullptr, 0, 2);
    source->setVerbosity(2);
    source->log(0, "detail 2 again", ApiLog::SevMessage, nullptr, 0, 2);

    // An ASSERT, because the checks below index into the list.
    ASSERT_EQ(handler.lines.size(), 3u);
    // The time is matched by its form alone. The dots of the source name are escaped, as a bare
    // dot would match any character.
    EXPECT_TRUE(std::regex_match(handler.lines[0],
                                 std::regex(R"(\d\d:\d\d:\d\d <192\.168\.0\.10_Camera> Error: 6002 : Fifo full)")))
        << handler.lines[0];
    EXPECT_EQ(handler.severities[0], ApiLog::SevError);
    EXPECT_NE(handler.lines[1].find("> Message: detail 1"), std::string::npos);
    EXPECT_NE(handler.lines[2].find("detail 2 again"), std::string::npos);
}

TEST(ApiLog, HandlerThatLogsFromItsCallbackDoesNotBlock)
{
    // Its callback logs twice, once through a source and once directly, while the log is still
    // busy with the outer line. Passing these on would call the handler again without end; waiting
    // for the log would block the thread on itself.
    class LoggingHandler : public ErrorHandler {
    public:
        explicit LoggingHandler(LogSource* source) : m_source(source) {}
        void handleError(int, const std::string& line) override
        {
            received.push_back(line);
            m_source->log(1, "from inside the handler", ApiLog::SevWarning);
            ApiLog::instance()->writeUnsourced(2, "unsourced from inside", ApiLog::SevError, nullptr, 0);
        }
        std::vector<std::string> received;

    private:
        // Not owned; the source is created before the handler and so outlives it.
        LogSource* m_source;
    };
    std::unique_ptr<LogSource> source(ApiLog::instance()->createSource("inner"));
    LoggingHandler handler(source.get());
    InstalledHandler installed(&handler);
    source->log(0, "outer", ApiLog::SevMessage);
    ASSERT_EQ(handler.received.size(), 1u) << "the inner lines are dropped";
    EXPECT_NE(handler.received[0].find("Message: outer"), std::string::npos);
    // A second line must arrive as well: had the log stayed marked as busy after the first
    // callback, the count would remain 1.
    source->log(0, "again", ApiLog::SevMessage);
    EXPECT_EQ(handler.received.size(), 2u) << "the log is free again after the callback";
}

// Goes through open, reopen and close and then compares the whole file, so an extra, missing or
// misplaced line fails.
TEST(ApiLog, FileBlocks)
{
    ScratchFolder folder;
    const auto path = folder.file("opix.log");
    ApiLog* log = ApiLog::instance();
    std::unique_ptr<LogSource> source(log->createSource("FGEthernet"));

    ASSERT_TRUE(log->openFile(path.string().c_str()));
    source->log(6101, "no data format", ApiLog::SevError);
    ASSERT_TRUE(log->openFile(path.string().c_str())); // reopening: a second start block, no close block
    log->writeUnsourced(0, "plain", ApiLog::SevMessage, nullptr, 0);
    log->closeFile();
    log->closeFile(); // nothing more to close
    // Logged after closing; regex_match() has to cover the entire text, so this line would show if
    // it were written.
    source->log(0, "not in the file", ApiLog::SevMessage);

    // Weekday, month, day, time and year. The day is padded to two places, hence the blank allowed
    // as its first character.
    const std::string calendar = R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 123]\d \d\d:\d\d:\d\d \d{4})";
    // Two start blocks but one close block. The sourced line has time and source in front, while
    // the one from writeUnsourced() consists of its body only.
    const std::regex expected("\nError log started on " + calendar + "\n\n" +
                              R"(\d\d:\d\d:\d\d <FGEthernet> Error: 6101 : no data format)" + "\n" +
                              "\nError log started on " + calendar + "\n\n" + "Message: plain\n" +
                              "\nError log closed on " + calendar + "\n\n");
    const std::string text = readWholeFile(path);
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(ApiLog, OpenFailureLeavesNoFileButTheHandlerStillHears)
{
    RecordingHandler handler;
    InstalledHandler installed(&handler);
    ScratchFolder folder;
    // The folder "missing" is never created, so the file in it cannot be opened.
    EXPECT_FALSE(ApiLog::instance()->openFile((folder.file("missing") / "x.log").string().c_str()));
    std::unique_ptr<LogSource> source(ApiLog::instance()->createSource("s"));
    source->log(0, "still heard", ApiLog::SevMessage);
    EXPECT_EQ(handler.lines.size(), 1u);
}

TEST(ApiLog, ManyThreadsLogWhileTheHandlerIsBusy)
{
    // A slowish handler holds the log; lines that meet it busy are dropped, none blocks, none is torn.
    class SlowHandler : public ErrorHandler {
    public:
        void handleError(int, const std::string& line) override
        {
            // The increment returns the new value: 1 for a lone call, 2 or more if another thread
            // is inside as well.
            const int inside = ++m_inside;
            EXPECT_EQ(inside, 1) << "two handler calls overlap";
            // Offers the processor to the other threads in the middle of the callback, so that an
            // overlap has a chance to happen.
            std::this_thread::yield();
            // Each line logged here contains this text; one without it was damaged on the way.
            if (line.find("> Message: line ") == std::string::npos) {
                ++torn;
            }
            ++count;
            --m_inside;
        }
        std::atomic<int> count{0};
        std::atomic<int> torn{0};

    private:
        std::atomic<int> m_inside{0};
    };
    SlowHandler handler;
    InstalledHandler installed(&handler);
    ScratchFolder folder;
    ASSERT_TRUE(ApiLog::instance()->openFile(folder.file("threads.log").string().c_str()));
    const int kThreads = 4;
    const int kLinesPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. Each thread
        // has a source of its own and releases it at its end.
        threads.emplace_back([t] {
            std::unique_ptr<LogSource> source(ApiLog::instance()->createSource("thread" + std::to_string(t)));
            for (int i = 0; i < kLinesPerThread; ++i) {
                source->log(0, "line " + std::to_string(i), ApiLog::SevMessage);
            }
        });
    }
    // All threads must have ended before the file is closed and the counters are read, and before
    // the handler goes out of scope.
    for (std::thread& thread : threads) {
        thread.join();
    }
    ApiLog::instance()->closeFile();
    EXPECT_GT(handler.count.load(), 0);
    // Only an upper bound of 4 * 500 = 2000 holds: how many lines meet a busy handler and are
    // dropped differs from run to run.
    EXPECT_LE(handler.count.load(), kThreads * kLinesPerThread);
    EXPECT_EQ(handler.torn.load(), 0);
}

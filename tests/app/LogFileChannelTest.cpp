// A log file that cannot be written (a full disk: /dev/full answers every write with ENOSPC) drops its
// lines without raising into the thread that logged, and writes again once the file takes lines. Warning,
// error and fatal lines, and error boxes at any priority, are in the file when their log call returns; other
// lines reach it without a further line or a close.
#include "app/LogFileChannel.h"

#include "core/ErrorBox.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

TEST(LogFileChannel, AFullDiskDropsTheLinesAndNeverThrows)
{
    Poco::AutoPtr<CLogFileChannel> channel(new CLogFileChannel("/dev/full"));
    // Enough lines to overflow any stream buffer, so that the writes reach the device.
    const std::string line(1000, 'x');
    for (int i = 0; i < 100; ++i)
        EXPECT_NO_THROW(channel->log(Poco::Message("test", line, Poco::Message::PRIO_NOTICE)));
    EXPECT_GT(channel->GetDroppedCount(), 0);
    EXPECT_NO_THROW(channel->close());
}

TEST(LogFileChannel, AWritableFileReceivesEveryLine)
{
    Poco::TemporaryFile path;
    {
        Poco::AutoPtr<CLogFileChannel> channel(new CLogFileChannel(path.path()));
        channel->log(Poco::Message("test", "first", Poco::Message::PRIO_NOTICE));
        channel->log(Poco::Message("test", "second", Poco::Message::PRIO_NOTICE));
        channel->close();
        EXPECT_EQ(0, channel->GetDroppedCount());
    }
    std::ifstream file(path.path());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ("first\nsecond\n", text.str());
}

namespace {

std::string TextOf(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST(LogFileChannel, AWarningErrorOrFatalLineIsInTheFileWhenItsLogCallReturns)
{
    const struct {
        const char* legend;
        Poco::Message::Priority priority;
    } cases[] = {
        {"warning", Poco::Message::PRIO_WARNING},
        {"error", Poco::Message::PRIO_ERROR},
        {"critical", Poco::Message::PRIO_CRITICAL},
        {"fatal", Poco::Message::PRIO_FATAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Poco::TemporaryFile path;
        Poco::AutoPtr<CLogFileChannel> channel(new CLogFileChannel(path.path()));
        channel->log(Poco::Message("test", "before", Poco::Message::PRIO_NOTICE));
        channel->log(Poco::Message("test", c.legend, c.priority));
        EXPECT_EQ(std::string("before\n") + c.legend + "\n", TextOf(path.path())) << "the lines before come along";
    }
}

TEST(LogFileChannel, AnErrorBoxIsInTheFileWhenItsLogCallReturns)
{
    const struct {
        const char* legend;
        std::string box;
    } cases[] = {
        {"error box", FormatErrorBox("DeviceThread::run - the thread was started without Init!")},
        {"exception box", FormatExceptionBox("DataThread::Process - System Error ", "bad_alloc")},
        {"POCO exception box", FormatPocoExceptionBox(Poco::Exception("outer", Poco::Exception("inner")), "Start")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Poco::TemporaryFile path;
        Poco::AutoPtr<CLogFileChannel> channel(new CLogFileChannel(path.path()));
        channel->log(Poco::Message("test", "before", Poco::Message::PRIO_INFORMATION));
        channel->log(Poco::Message("test", c.box, Poco::Message::PRIO_NOTICE));
        EXPECT_EQ("before\n" + c.box + "\n", TextOf(path.path())) << "the lines before come along";
    }
}

TEST(LogFileChannel, ALowerLineReachesTheFileWithoutAFurtherLineOrAClose)
{
    Poco::TemporaryFile path;
    Poco::AutoPtr<CLogFileChannel> channel(new CLogFileChannel(path.path()));
    channel->log(Poco::Message("test", "information", Poco::Message::PRIO_INFORMATION));
    // Written out within the flush period; the bound only keeps a broken flusher from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (TextOf(path.path()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(CLogFileChannel::kFlushPeriodMs / 5));
    EXPECT_EQ("information\n", TextOf(path.path()));
}

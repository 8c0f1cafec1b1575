// A log file that cannot be written (a full disk: /dev/full answers every write with ENOSPC) drops its
// lines without raising into the thread that logged, and writes again once the file takes lines.
#include "app/LogFileChannel.h"

#include <Poco/AutoPtr.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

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

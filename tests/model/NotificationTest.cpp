/*
 * Checks how the data model stores notifications and hands them out, first from a single thread
 * and then while several threads add, read and clear at once. Entries come back either by index or
 * through a reader number from OpenNotificationReader, with which ReadNotifications gives what
 * that reader has not yet received. ClearNotifications affects both ways: indexes start again at
 * 0, and open readers skip what was removed. Each test builds its own CDataModel, so no state
 * passes between tests.
 */
#include "model/DataModel.h"

#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The stored detail is found by walking the nested exceptions inwards and stopping at the first
// ZavCfgException, or at the innermost one if there is none. So "outer" gives way to "report",
// "shown" hides its nested "hidden", and the chain a, b, c ends at "c".
TEST(Notifications, ExceptionMessagesDescendToTheOneMeantForTheOperator)
{
    CDataModel model;
    const ZavRuntimeException plain("plain");
    const ZavCfgException report("report", 1);
    const ZavThreadException wrapsReport("outer", report);
    const ZavCfgException reportWrapping("shown", ZavRuntimeException("hidden"), 1);
    const ZavThreadException deep("a", ZavRuntimeException("b", ZavUnitException("c")));

    // The casts give the list one element type; pointers to different exception classes would not
    // deduce.
    for (const Poco::Exception* e : {static_cast<const Poco::Exception*>(&plain), static_cast<const Poco::Exception*>(&wrapsReport),
                                     static_cast<const Poco::Exception*>(&reportWrapping), static_cast<const Poco::Exception*>(&deep)})
        model.AddExceptionNotification("Error", kNotificationError, "", *e);
    ASSERT_EQ(4, model.GetNotificationCount());
    EXPECT_EQ("plain", model.GetNotification(0)->GetTechnicalDetail());
    EXPECT_EQ("report", model.GetNotification(1)->GetTechnicalDetail());
    EXPECT_EQ("shown", model.GetNotification(2)->GetTechnicalDetail());
    EXPECT_EQ("c", model.GetNotification(3)->GetTechnicalDetail());
}

TEST(Notifications, FindLastFatalAndClear)
{
    CDataModel model;
    EXPECT_EQ(-1, model.FindLastExceptionNotification());
    for (int type : {4, 2, 4, 1, 7})
        model.AddNotification("n", type, "", "");
    // Type 4 was added at indexes 0 and 2; the later index is returned, and the types 1 and 7
    // behind it do not count.
    EXPECT_EQ(2, model.FindLastExceptionNotification());
    EXPECT_EQ(7, model.GetNotification(4)->GetType());  // types outside the table are kept as given
    Poco::AutoPtr<CZAVNotification> held = model.GetNotification(0);
    model.ClearNotifications();
    EXPECT_EQ(0, model.GetNotificationCount());
    EXPECT_EQ(-1, model.FindLastExceptionNotification());
    EXPECT_EQ("n", held->GetText());  // a reader's reference outlives the clear
    // An index past the end gives a null pointer instead of an exception, which a reader racing
    // with a clear relies on.
    EXPECT_TRUE(model.GetNotification(0).isNull());
}

TEST(Notifications, ThreadsAddWhileAConnectionReadsAndTheDataThreadClears)
{
    CDataModel model;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            model.AddNotification("w", kNotificationInfo, "", "");
    });
    std::thread reader([&] {
        int cursor = 0;
        for (int i = 0; i < 2000; ++i) {
            const int count = model.GetNotificationCount();
            for (; cursor < count; ++cursor) {
                Poco::AutoPtr<CZAVNotification> n = model.GetNotification(cursor);
                if (!n.isNull()) {
                    EXPECT_EQ("w", n->GetText());
                }
            }
            // A cursor beyond the count shows that a clear came between, so reading restarts at 0.
            // A clear followed by enough new entries goes unnoticed: with the cursor at 10 and 12
            // new entries, the first 10 are skipped. The test therefore checks only the entries it
            // gets, not their number.
            if (cursor > model.GetNotificationCount())
                cursor = 0;
        }
    });
    std::thread clearer([&] {
        for (int i = 0; i < 50; ++i)
            model.ClearNotifications();
    });
    writer.join();
    reader.join();
    clearer.join();
}

// A reader misses what a clear removed before it asked, but never receives a notification twice or out of
// order, and receives whatever follows the last clear.
TEST(Notifications, AConnectedReaderReceivesNotificationsOnceAndInOrderWhileTheDataThreadClears)
{
    CDataModel model;
    const int connection = model.OpenNotificationReader();
    const int kWritten = 2000;
    std::atomic<bool> written{false};
    std::thread writer([&] {
        // The text is the running number, so the reader can check the order from the texts alone.
        for (int i = 0; i < kWritten; ++i)
            model.AddNotification(std::to_string(i), kNotificationInfo, "", "");
        written = true;
    });
    std::thread clearer([&] {
        for (int i = 0; i < 50; ++i)
            model.ClearNotifications();
    });
    std::vector<int> received;
    const auto receive = [&] {
        for (const auto& notification : model.ReadNotifications(connection))
            received.push_back(std::stoi(notification->GetText()));
    };
    while (!written)
        receive();
    // Both threads must have ended before the last entry is added; a clear still running could
    // remove it, and the final check for 2000 would fail.
    writer.join();
    clearer.join();
    model.AddNotification(std::to_string(kWritten), kNotificationInfo, "", "");
    receive();
    // Strictly rising numbers rule out both repeats and swaps, while gaps left by clears are
    // allowed.
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_LT(received[i - 1], received[i]);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(kWritten, received.back());
}

namespace {

std::vector<std::string> Texts(const CZAVNotificationQueue::Notifications& notifications)
{
    std::vector<std::string> texts;
    for (const auto& notification : notifications)
        texts.push_back(notification->GetText());
    return texts;
}

}  // namespace

// A GUI that did not ask during a run learns nothing of it once the next run has begun: the old entries,
// with their old times, would read as news of the new run.
TEST(Notifications, AClearMovesEveryOpenReaderPastTheClearedNotifications)
{
    CDataModel model;
    model.AddNotification("before", kNotificationInfo, "", "");
    const int early = model.OpenNotificationReader();
    const int polling = model.OpenNotificationReader();
    model.AddNotification("run ended", kNotificationError, "", "");
    EXPECT_EQ((std::vector<std::string>{"before", "run ended"}), Texts(model.ReadNotifications(polling)));

    model.ClearNotifications();  // the next run starts before the first reader asked
    EXPECT_EQ(0, model.GetNotificationCount());
    model.AddNotification("next run", kNotificationInfo, "", "");
    EXPECT_EQ((std::vector<std::string>{"next run"}), Texts(model.ReadNotifications(early)));
    EXPECT_EQ((std::vector<std::string>{"next run"}), Texts(model.ReadNotifications(polling)));
    EXPECT_TRUE(model.ReadNotifications(early).empty());

    ASSERT_EQ(1, model.GetNotificationCount());
    EXPECT_EQ("next run", model.GetNotification(0)->GetText());
    model.CloseNotificationReader(early);
    model.CloseNotificationReader(polling);
    // The number of a closed reader yields an empty list, although "next run" is still stored.
    EXPECT_TRUE(model.ReadNotifications(early).empty());
}

TEST(Notifications, ALateReaderStartsAtTheOldestNotificationSinceTheClear)
{
    CDataModel model;
    model.AddNotification("old fatal", kNotificationFatal, "", "");
    model.ClearNotifications();  // the next run began
    model.AddNotification("info", kNotificationInfo, "", "");
    model.AddNotification("run ended", kNotificationError, "", "");
    const int late = model.OpenNotificationReader();
    EXPECT_EQ((std::vector<std::string>{"info", "run ended"}), Texts(model.ReadNotifications(late)));
    EXPECT_TRUE(model.ReadNotifications(late).empty());

    model.AddNotification("fatal", kNotificationFatal, "", "");
    // Readers keep separate positions: this one gets all three entries, though the first two were
    // already delivered to the other.
    const int later = model.OpenNotificationReader();
    EXPECT_EQ((std::vector<std::string>{"info", "run ended", "fatal"}), Texts(model.ReadNotifications(later)));
    EXPECT_EQ(2, model.FindLastExceptionNotification());
    model.CloseNotificationReader(late);
    model.CloseNotificationReader(later);
}

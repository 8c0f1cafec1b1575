// The operator's question is handed to one answer only, while every GUI connection may answer it and polls
// its text at the same time; run under ThreadSanitizer too.
#include "model/PendingUserResponse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The caller owns the question until Post accepts it; the fixed name is what GetName is compared
// with below.
std::unique_ptr<CUserResponse> Question(const std::string& text)
{
    auto question = std::make_unique<CUserResponse>(nullptr, "AUTOCALIB");
    question->SetRequestText(text);
    return question;
}

}  // namespace

// Take has three outcomes, told apart by its result and the flag: the question itself, null with
// true when an earlier Take got it, and null with false when none was asked or Clear dropped it.
TEST(PendingUserResponse, OneQuestionWaitsAndIsTakenOnce)
{
    CPendingUserResponse pending;
    // Starts as true so that the check below proves Take resets the flag.
    bool answeredAlready = true;
    EXPECT_EQ(nullptr, pending.Take(answeredAlready));
    EXPECT_FALSE(answeredAlready) << "no question was ever asked";

    std::unique_ptr<CUserResponse> first = Question("Accept?");
    ASSERT_TRUE(pending.Post(first));
    EXPECT_EQ(nullptr, first);
    std::unique_ptr<CUserResponse> second = Question("Other?");
    EXPECT_FALSE(pending.Post(second)) << "one question waits at a time";
    ASSERT_NE(nullptr, second) << "a refused question stays its poster's";
    EXPECT_TRUE(pending.IsWaiting());
    EXPECT_EQ("AUTOCALIB", pending.GetName());

    const std::unique_ptr<CUserResponse> taken = pending.Take(answeredAlready);
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ("Accept?", taken->GetRequestText());
    EXPECT_FALSE(pending.IsWaiting());
    EXPECT_EQ("", pending.GetName());
    EXPECT_EQ("Accept?", pending.GetRequestText()) << "the question is shown while its answer is acted on";
    EXPECT_EQ(nullptr, pending.Take(answeredAlready));
    EXPECT_TRUE(answeredAlready);

    ASSERT_TRUE(pending.Post(second));
    EXPECT_EQ("Other?", pending.GetRequestText());
    pending.Clear();
    EXPECT_FALSE(pending.IsWaiting());
    EXPECT_EQ("", pending.GetRequestText());
    EXPECT_EQ(nullptr, pending.Take(answeredAlready));
    EXPECT_FALSE(answeredAlready) << "a question dropped unanswered was not answered";
}

// Answers from several threads at once while others poll the text: each question goes to exactly one answer,
// which acts on it after the others found none; every poll reads a whole text.
TEST(PendingUserResponse, AnswersAtTheSameMomentTakeTheQuestionOnce)
{
    constexpr int kQuestions = 300;
    constexpr int kAnswerers = 3;
    // A text this long normally lies on the heap, so a poll overlapping a change would have a
    // buffer to misread.
    const std::string text(200, 'q');
    CPendingUserResponse pending;
    std::atomic<int> takenTotal{0};
    std::atomic<int> refusedAsAnswered{0};
    std::atomic<int> tornTexts{0};
    std::atomic<int> round{0};
    // Counts over all rounds and is never reset: the second question waits for 6 arrivals, the
    // third for 9.
    std::atomic<int> arrived{0};
    std::atomic<bool> done{false};

    std::thread poller([&] {
        while (!done.load()) {
            const std::string shown = pending.GetRequestText();
            // An empty text is valid here, since the poller may run before the first Post.
            if (!shown.empty() && shown != text)
                ++tornTexts;
        }
    });
    std::vector<std::thread> answerers;
    for (int a = 0; a < kAnswerers; ++a)
        answerers.emplace_back([&] {
            for (int question = 1; question <= kQuestions; ++question) {
                while (round.load() < question)
                    std::this_thread::yield();
                bool answeredAlready = false;
                std::unique_ptr<CUserResponse> taken = pending.Take(answeredAlready);
                if (taken != nullptr) {
                    // Acting on the answer reads the request; it must still be whole.
                    if (taken->GetRequestText() != text)
                        ++tornTexts;
                    ++takenTotal;
                } else if (answeredAlready) {
                    // A null result without the flag is counted nowhere, so it would show as a
                    // shortfall in the refused total.
                    ++refusedAsAnswered;
                }
                ++arrived;
            }
        });
    for (int question = 1; question <= kQuestions; ++question) {
        std::unique_ptr<CUserResponse> asked = Question(text);
        ASSERT_TRUE(pending.Post(asked));
        // Released only after Post, otherwise an answerer could call Take before the question is
        // there and use up its one try for this round.
        round.store(question);
        // The next question must wait until all three have tried; a late answerer could otherwise
        // take it in place of its own round's refusal.
        while (arrived.load() < question * kAnswerers)
            std::this_thread::yield();
    }
    for (std::thread& answerer : answerers)
        answerer.join();
    // Set after the answerers have ended, so polling goes on through the last round.
    done.store(true);
    poller.join();

    EXPECT_EQ(kQuestions, takenTotal.load());
    // With 300 questions and 3 answerers, 300 tries succeed and 600 are refused as already
    // answered.
    EXPECT_EQ(kQuestions * (kAnswerers - 1), refusedAsAnswered.load());
    EXPECT_EQ(0, tornTexts.load());
}

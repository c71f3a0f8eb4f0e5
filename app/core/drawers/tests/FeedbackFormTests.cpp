/*
 * Tests the feedback form with a hand-driven executor and worker, so a submission stays under way
 * until the test calls `settle`. The fake sender records each type and message in `sent` and takes
 * its result from `answers`. That gap between submit and answer lets the tests look at the sending
 * state, close or reopen the form, or destroy it before the answer arrives.
 */
#include "core/drawers/FeedbackForm.h"

#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include <gtest/gtest.h>

#include <deque>

namespace varnel {
namespace {

class FeedbackFormTest : public ::testing::Test {
protected:
    // Built on first use, so a test can fill `reason` before the form exists.
    FeedbackForm& form() {
        if (!form_) {
            form_ = std::make_unique<FeedbackForm>(FeedbackForm::Services{
                executor, worker,
                [this](const std::string& type, const std::string& message) {
                    sent.emplace_back(type, message);
                    // Each submission uses up one scripted answer; with none left, sending
                    // succeeds.
                    bool answer = answers.empty() ? true : answers.front();
                    if (!answers.empty()) answers.pop_front();
                    return answer;
                },
                reason});
            form_->begin();
        }
        return *form_;
    }
    void settle() {
        // The sum runs both queues in each round, where `||` would skip the second. The loop ends
        // after a round in which neither had work, so jobs that post further jobs are run as well.
        while (worker.runPending() + executor.runPending() > 0) {
        }
    }

    ManualExecutor executor;
    ManualWorker worker;
    std::deque<bool> answers;
    std::vector<std::pair<std::string, std::string>> sent;
    std::string reason;
    // Declared last so that it is destroyed first, while the executor and worker still exist.
    std::unique_ptr<FeedbackForm> form_;
};

TEST_F(FeedbackFormTest, AFreshFormHasGeneralFeedbackAndCannotBeSubmitted) {
    EXPECT_EQ(form().feedbackType(), "feedback");
    EXPECT_EQ(form().message(), "");
    EXPECT_EQ(form().state(), FeedbackState::editing);
    EXPECT_FALSE(form().canSubmit());
    // Stops the test here on a wrong size, before the fixed indexes below are used.
    ASSERT_EQ(kFeedbackTypes.size(), 3u);
    EXPECT_STREQ(kFeedbackTypes[0].title, "Bug Report");
    EXPECT_STREQ(kFeedbackTypes[2].icon, "bubble.left");
}

TEST_F(FeedbackFormTest, OnlyTextBeyondWhiteSpaceEnablesSubmitAndIsSentAsTyped) {
    // The last message stays in the form after the loop and is the one submitted below.
    const std::pair<const char*, bool> messages[] = {{"", false}, {"   \n\t ", false}, {"  crash on login \n", true}};
    for (auto [message, enabled] : messages) {
        form().setMessage(message);
        EXPECT_EQ(form().canSubmit(), enabled) << message;
    }
    form().setFeedbackType("bug");
    form().setFeedbackType("praise");  // not a type: ignored
    form().submit();
    EXPECT_EQ(form().state(), FeedbackState::sending);
    EXPECT_FALSE(form().canSubmit());
    settle();
    ASSERT_EQ(sent.size(), 1u);
    // The white space around the text is still there: trimming decides whether submit is enabled,
    // not what is sent.
    EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"bug", "  crash on login \n"}));
    EXPECT_EQ(form().state(), FeedbackState::sent);
}

TEST_F(FeedbackFormTest, AFailureStaysThroughTheNextAttemptUntilOneSucceeds) {
    // Two failures, then a success, one for each of the three submits below.
    answers = {false, false, true};
    form().setFeedbackType("feature");
    form().setMessage("dark mode");
    form().submit();
    settle();
    EXPECT_EQ(form().state(), FeedbackState::failed);
    EXPECT_EQ(form().message(), "dark mode");
    EXPECT_EQ(form().feedbackType(), "feature");
    form().submit();
    // The second attempt is still unsettled here, so this sees the earlier failure while sending.
    EXPECT_TRUE(form().sendFailed()) << "the line stays while the next attempt runs";
    settle();
    EXPECT_EQ(form().state(), FeedbackState::failed);
    form().submit();
    settle();
    EXPECT_EQ(form().state(), FeedbackState::sent);
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(FeedbackFormTest, ClosingWhileSendingDropsTheAnswerAndANewPresentationStartsEmpty) {
    form().setMessage("hello");
    form().submit();
    form().close();
    settle();
    EXPECT_EQ(sent.size(), 1u) << "the submission still completes";
    // The answer has come, but the closed form ignored it and still reads as sending until `begin`
    // resets it.
    EXPECT_TRUE(form().isSending()) << "nothing of a closed sheet changes";
    form().begin();
    EXPECT_EQ(form().state(), FeedbackState::editing);
    EXPECT_EQ(form().message(), "");

    form().setMessage("again");
    form().submit();
    form().begin();  // reopened before the earlier answer came
    settle();
    // The answer to "again" belongs to the earlier presentation and must not mark the new one as
    // sent.
    EXPECT_EQ(form().state(), FeedbackState::editing);

    form().setMessage("gone");
    form().submit();
    // Destroyed with a submission pending; the answer in the next `settle` must not touch the
    // form.
    form_.reset();
    settle();
}

TEST_F(FeedbackFormTest, WithoutABackendNothingCanBeSubmitted) {
    reason = "No feedback server is configured";
    form().setMessage("hello");
    EXPECT_FALSE(form().canSubmit());
    // Submit has to refuse by itself, not just report through `canSubmit`.
    form().submit();
    settle();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(form().unavailableReason(), "No feedback server is configured");
}

}  // namespace
}  // namespace varnel

/*
 * Checks two helpers the editors share. RunEditorAction runs an action and reports whether it
 * finished; the system's own exceptions are turned into an error box, and other exceptions escape.
 * AskUnsavedChanges maps the Yes, No or Cancel answer to Save, Discard or Stay. Message boxes are
 * recorded by the fixture, and answers are queued before each question.
 */
#include "ui/editorsupport.h"

#include "core/exceptions.h"
#include "core/messageboxes.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tarvex;

namespace {

class EditorSupport : public testing::Test {
protected:
    void SetUp() override { InstallMessageBoxes(&boxes); }
    void TearDown() override { InstallMessageBoxes(nullptr); }

    TRecordingMessageBoxes boxes;
};

TEST_F(EditorSupport, TheSystemsOwnErrorsGoToTheErrorBoxOthersPassOn)
{
    EXPECT_TRUE(RunEditorAction([] {}));
    EXPECT_TRUE(boxes.Shown().empty());

    EXPECT_FALSE(
        RunEditorAction([] { throw EVelDuplicateObject("Filter \"Fire\" already exists"); }));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(boxes.Shown()[0].Text, "Filter \"Fire\" already exists");

    // A standard exception is not caught by RunEditorAction: it leaves the call unchanged.
    EXPECT_THROW(RunEditorAction([] { throw std::logic_error("bug"); }), std::logic_error);
}

TEST_F(EditorSupport, TheUnsavedChangesQuestionMapsEachAnswer)
{
    const std::pair<TBoxAnswer, TUnsavedChoice> cases[] = {
        {TBoxAnswer::Yes, TUnsavedChoice::Save},
        {TBoxAnswer::No, TUnsavedChoice::Discard},
        {TBoxAnswer::Cancel, TUnsavedChoice::Stay},
    };
    // One answer is queued before each call, because each call asks exactly one question; the last
    // question's text names the object given.
    for (const auto& [answer, choice] : cases) {
        boxes.QueueAnswer(answer);
        EXPECT_EQ(AskUnsavedChanges("filter \"Fire\""), choice);
    }
    EXPECT_EQ(boxes.Shown().back().Text, "Do you want to save the changes to filter \"Fire\"?");
}

} // namespace

#include "QtPrinters.h"
#include "startup/fmMakeADecision.h"
#include "toolkit/Application.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Answer = std::function<void(TfrmMakeADecision* dialog)>;

// Acts on the decision dialog as soon as it is shown and active (only then does a widget of it
// have the keyboard focus), from inside its modal loop.
void answerWhenShown(const Answer& answer)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        TfrmMakeADecision* dialog = frmMakeADecision;
        if (!dialog || !dialog->isVisible() || !dialog->isActiveWindow())
            return;
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    poll->start(5);
}

bool ask(const Answer& answer)
{
    answerWhenShown(answer);
    return MakeADecision("Caption", "Message", "First", "Second");
}

void pressKey(TfrmMakeADecision* dialog, Qt::Key key)
{
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key);
}

class DecisionDialogTest : public ::testing::Test {
protected:
    DecisionDialogTest() { application.initialize(); }
    toolkit::Application application;
};

TEST_F(DecisionDialogTest, ShowsTheQuestionWithTheFirstChoiceFocused)
{
    QString caption, message, first, second;
    bool firstFocused = false;
    const bool answer = ask([&](TfrmMakeADecision* dialog) {
        caption = dialog->windowTitle();
        message = dialog->lblMsg->text();
        first = dialog->btn1->text();
        second = dialog->btn2->text();
        firstFocused = dialog->btn1->hasFocus();
        EXPECT_EQ(dialog->size(), QSize(503, 108));
        EXPECT_TRUE(dialog->lblMsg->wordWrap());
        dialog->btn2->click();
    });
    EXPECT_FALSE(answer);
    EXPECT_EQ(caption, "Caption");
    EXPECT_EQ(message, "Message");
    EXPECT_EQ(first, "First");
    EXPECT_EQ(second, "Second");
    EXPECT_TRUE(firstFocused);
    EXPECT_EQ(frmMakeADecision, nullptr);
}

TEST_F(DecisionDialogTest, EachWayOfAnsweringGivesItsResult)
{
    struct Case {
        const char* name;
        Answer answer;
        bool expected;
    };
    const Case cases[] = {
        { "first button", [](TfrmMakeADecision* d) { d->btn1->click(); }, true },
        { "second button", [](TfrmMakeADecision* d) { d->btn2->click(); }, false },
        { "Enter on the focused first button", [](TfrmMakeADecision* d) { pressKey(d, Qt::Key_Return); },
            true },
        { "Escape", [](TfrmMakeADecision* d) { pressKey(d, Qt::Key_Escape); }, false },
        { "Space on the focused first button", [](TfrmMakeADecision* d) { pressKey(d, Qt::Key_Space); },
            true },
        { "Tab to the second button, then Space",
            [](TfrmMakeADecision* d) {
                pressKey(d, Qt::Key_Tab);
                pressKey(d, Qt::Key_Space);
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.answer), c.expected);
    }
}

TEST_F(DecisionDialogTest, ClosingTheDialogOtherwiseRepeatsThePreviousAnswer)
{
    const Answer closeWindow = [](TfrmMakeADecision* d) { d->close(); };
    ASSERT_TRUE(ask([](TfrmMakeADecision* d) { d->btn1->click(); }));
    EXPECT_TRUE(ask(closeWindow));
    ASSERT_FALSE(ask([](TfrmMakeADecision* d) { pressKey(d, Qt::Key_Escape); }));
    EXPECT_FALSE(ask(closeWindow));
}

} // namespace

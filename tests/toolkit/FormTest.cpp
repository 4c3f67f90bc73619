#include "QtPrinters.h"
#include "TestForms.h"
#include "platform/Exception.h"
#include "toolkit/Application.h"
#include "toolkit/DataModule.h"

#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class FormTest : public ::testing::Test {
protected:
    FormTest() { application.initialize(); }
    toolkit::Application application;
    QStringList failures;
    void catchFailures()
    {
        application.setOnException([this](std::exception_ptr failure) { failures << messageOf(failure); });
    }
};

TEST_F(FormTest, CreationHandlerRunsAfterConstructionAndTheFirstFormBecomesMain)
{
    RecordingForm* first = nullptr;
    RecordingForm* second = nullptr;
    application.createForm(first);
    application.createForm(second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->events, QStringList({ "create:ready" }));
    EXPECT_EQ(application.mainForm(), first);
    EXPECT_EQ(application.components(), QList<QObject*>({ first, second }));
}

TEST_F(FormTest, AFailingCreationHandlerIsReportedAndTheFormStaysCreated)
{
    catchFailures();
    RecordingForm form(&application);
    form.failOnCreate = true;
    form.afterConstruction();
    EXPECT_EQ(failures, QStringList({ "creation failed" }));
    EXPECT_EQ(form.events, QStringList({ "create:ready" }));
}

TEST_F(FormTest, ShowHideAndCloseInTheToolkitsOrder)
{
    RecordingForm form;
    form.show();
    form.allowClose = false;
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    form.allowClose = true;
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.events, QStringList({ "show", "closequery", "closequery", "close", "hide" }));
}

TEST_F(FormTest, CloseActionsNoneMinimiseAndFree)
{
    RecordingForm kept;
    kept.show();
    kept.closeAction = toolkit::CloseAction::caNone;
    kept.close();
    EXPECT_TRUE(kept.isVisible());

    kept.closeAction = toolkit::CloseAction::caMinimize;
    kept.close();
    EXPECT_TRUE(kept.isMinimized());

    QPointer<RecordingForm> freed = new RecordingForm;
    freed->show();
    freed->closeAction = toolkit::CloseAction::caFree;
    freed->close();
    QTRY_VERIFY(freed.isNull());
}

TEST_F(FormTest, ClosingTheMainWindowEndsTheMessageLoop)
{
    RecordingForm* menu = nullptr;
    application.createForm(menu);
    QTimer::singleShot(0, menu, [menu] { menu->close(); });
    application.run();
    EXPECT_TRUE(application.terminated());
    EXPECT_EQ(menu->events, QStringList({ "create:ready", "show", "closequery", "close", "hide" }));
}

TEST_F(FormTest, RunReturnsAtOnceWithoutAMainWindowOrWhenAlreadyTerminated)
{
    application.run();
    EXPECT_FALSE(application.terminated());

    RecordingForm* menu = nullptr;
    application.createForm(menu);
    application.terminate();
    application.run();
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(FormTest, ModalShowEndsWithTheModalResultAfterTheCloseQuery)
{
    RecordingForm dialog;
    dialog.allowClose = false;
    int ticks = 0;
    QTimer timer;
    // Timers keep ticking inside the nested loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 1)
            dialog.setModalResult(toolkit::mrOk); // refused by the close query
        if (ticks == 3) {
            dialog.allowClose = true;
            dialog.setModalResult(toolkit::mrYes);
        }
    });
    timer.start(5);
    EXPECT_EQ(dialog.showModal(), toolkit::mrYes);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(dialog.events, QStringList({ "show", "closequery", "closequery", "close", "hide" }));
    EXPECT_THROW(
        {
            dialog.show();
            dialog.showModal();
        },
        Exception);
}

TEST_F(FormTest, ClosingAModalFormAnswersCancelAndTerminatingEndsIt)
{
    RecordingForm dialog;
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    EXPECT_EQ(dialog.showModal(), toolkit::mrCancel);

    RecordingForm other;
    QTimer::singleShot(0, &application, &toolkit::Application::terminate);
    EXPECT_EQ(other.showModal(), toolkit::mrCancel);
}

TEST_F(FormTest, KeyPreviewSeesKeysBeforeTheFocusedControl)
{
    RecordingForm form;
    auto* edit = new QLineEdit(&form);
    (new QVBoxLayout(&form))->addWidget(edit);
    QStringList seen;
    form.OnKeyPress = toolkit::KeyPressEvent(&form, [&](QObject*, QChar& key) {
        seen << QString(key);
        if (key == QChar(27))
            key = QChar(); // swallowed
    });
    form.setKeyPreview(true);
    form.show();
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(seen, QStringList({ "a", "b", QString(QChar(27)) }));
    EXPECT_EQ(edit->text(), "ab");

    form.OnKeyPress = toolkit::KeyPressEvent(&form, [&](QObject*, QChar& key) { key = QChar(); });
    QTest::keyClicks(edit, "cd");
    EXPECT_EQ(edit->text(), "ab");
    form.setKeyPreview(false);
    QTest::keyClicks(edit, "e");
    EXPECT_EQ(edit->text(), "abe");
}

TEST_F(FormTest, TheApplicationFreesItsComponentsLastCreatedFirst)
{
    QStringList order;
    {
        toolkit::Application owner;
        for (const char* name : { "dtmAccess", "frmMainSelections" }) {
            auto* module = new toolkit::DataModule(&owner);
            QObject::connect(module, &QObject::destroyed, [&order, name] { order << name; });
        }
    }
    EXPECT_EQ(order, QStringList({ "frmMainSelections", "dtmAccess" }));
}

TEST_F(FormTest, FailuresEscapingEventHandlersReachTheApplicationsHandler)
{
    QProcess probe;
    probe.start(qEnvironmentVariable("WARDLINE_BUILD_DIR") + "/bin/wardline-test-event-guard", QStringList());
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
        QStringList({ "reported: from a timer", "reported: from a key handler",
            "reported: from a nested loop", "ended normally" }));
}

} // namespace

// The change-password dialog driven by keys on the offscreen platform, against a small set of
// password checks that records what the dialog asks of the server.
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "SystemFont.h"
#include "access/PasswordChecks.h"
#include "access/fmChangePasswordDlg.h"
#include "platform/Exception.h"
#include "toolkit/MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const QString Expired = QStringLiteral("Your password has expired and must be changed.");
const QString Mismatch
    = QStringLiteral("The passwords you typed do not match. Type the same \r\npassword in both text boxes.");
const QString WrongOld = QStringLiteral("The old password is incorrect.");

// One user, JDOE, whose password is OLD; a new password is refused while a refusal is set.
class FakePasswordChecks : public TPasswordChecks {
public:
    bool CheckUserExists(const QString& sLoginName) override
    {
        calls << "exists " + sLoginName;
        return sLoginName.compare("jdoe", Qt::CaseInsensitive) == 0;
    }
    bool CheckUserPassWord(const QString& sLoginName, const QString& sPassWord) override
    {
        calls << "check " + sLoginName + " " + sPassWord;
        return sPassWord == password;
    }
    bool UpdateUserPassword(
        const QString& LoginName, const QString& NewPassword, QString& ErrorMessage) override
    {
        calls << "update " + LoginName + " " + NewPassword;
        EXPECT_TRUE(ErrorMessage.isEmpty());
        if (!refusals.isEmpty()) {
            ErrorMessage = refusals.takeFirst();
            return false;
        }
        password = NewPassword;
        return true;
    }

    QStringList calls;
    QString password = QStringLiteral("OLD");
    QStringList refusals;
};

QString text(QWidget* window, const char* name)
{
    return ModalDriver::control<QLineEdit>(window, name)->text();
}

void typeLine(QWidget* window, const QString& line)
{
    ModalDriver::type(window, line);
    ModalDriver::press(window, Qt::Key_Return);
}

class ChangePasswordDialogTest : public ::testing::Test {
protected:
    ChangePasswordDialogTest()
    {
        SetPasswordChecks(&checks);
        toolkit::setMessageResponder([this](const toolkit::MessageRequest& request) {
            EXPECT_EQ(request.type, toolkit::MsgDlgType::mtWarning);
            EXPECT_EQ(request.buttons, toolkit::MsgDlgButtons(toolkit::mbOK));
            messages << request.text;
            return int(toolkit::mrOk);
        });
    }
    ~ChangePasswordDialogTest() override
    {
        toolkit::setMessageResponder({});
        SetPasswordChecks(nullptr);
    }

    bool show(const QString& userName, bool requireOld, const QString& message, ModalDriver::Steps steps)
    {
        driver.then(std::move(steps));
        return ShowChangePasswordDialog(userName, requireOld, message);
    }

    SystemFont font { 8 };
    FakePasswordChecks checks;
    QStringList messages;
    ModalDriver driver;
};

TEST_F(ChangePasswordDialogTest, AnUnknownUserRaisesBeforeAnythingIsShown)
{
    try {
        ShowChangePasswordDialog("o'brien", true, QString());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), "User 'O''BRIEN' does not exist.");
    }
    EXPECT_EQ(checks.calls, QStringList { "exists o'brien" });
}

TEST_F(ChangePasswordDialogTest, TheEnterChainEndsInOkAndStoresTheUpperCasePassword)
{
    const bool stored = show("jdoe", true, QString(), [](QWidget* w) {
        EXPECT_EQ(ModalDriver::focusName(w), "edtOldPassword");
        typeLine(w, "old");
        EXPECT_EQ(ModalDriver::focusName(w), "edtNewPassword");
        typeLine(w, "new1");
        EXPECT_EQ(ModalDriver::focusName(w), "edtConfirmNewPassword");
        typeLine(w, "NEW1");
    });
    EXPECT_TRUE(stored);
    EXPECT_EQ(checks.calls, (QStringList { "exists jdoe", "check JDOE OLD", "update JDOE NEW1" }));
    EXPECT_TRUE(messages.isEmpty());
}

struct FailedAttempt {
    const char* name;
    bool requireOld;
    QString oldPassword, newPassword, confirmation;
    QStringList refusals;
    QString message;
    QStringList calls;
    // What the fields hold and where the focus is after the warning.
    QString oldAfter;
    QString focusAfter;
};

TEST_F(ChangePasswordDialogTest, EachFailedCheckWarnsClearsAndKeepsTheDialogOpen)
{
    const FailedAttempt attempts[] = {
        { "wrong old password", true, "bad", "new1", "new1", {}, WrongOld, { "check JDOE BAD" }, "",
            "edtOldPassword" },
        { "wrong old password with mismatching new ones", true, "bad", "new1", "other", {}, WrongOld,
            { "check JDOE BAD" }, "", "edtOldPassword" },
        { "mismatch after a right old password", true, "old", "new1", "new2", {}, Mismatch,
            { "check JDOE OLD" }, "OLD", "edtNewPassword" },
        { "mismatch without the old password", false, "", "new1", "new2", {}, Mismatch, {}, "",
            "edtNewPassword" },
        { "refused by the server, message unchanged", true, "old", "abc", "abc",
            { "Password must be at least 8 characters & contain a digit." },
            "Password must be at least 8 characters & contain a digit.",
            { "check JDOE OLD", "update JDOE ABC" }, "OLD", "edtNewPassword" },
        { "empty new passwords still go to the server", false, "", "", "", { "Too short." }, "Too short.",
            { "update JDOE " }, "", "edtNewPassword" },
    };
    for (const FailedAttempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        checks.calls.clear();
        checks.refusals = attempt.refusals;
        messages.clear();
        const bool stored = show("jdoe", attempt.requireOld, QString(), [&](QWidget* w) {
            checks.calls.clear();
            if (attempt.requireOld)
                typeLine(w, attempt.oldPassword);
            typeLine(w, attempt.newPassword);
            typeLine(w, attempt.confirmation);
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(messages, QStringList { attempt.message });
            EXPECT_EQ(checks.calls, attempt.calls);
            EXPECT_EQ(text(w, "edtOldPassword"), attempt.oldAfter);
            EXPECT_EQ(text(w, "edtNewPassword"), "");
            EXPECT_EQ(text(w, "edtConfirmNewPassword"), "");
            EXPECT_EQ(ModalDriver::focusName(w), attempt.focusAfter);
            ModalDriver::press(w, Qt::Key_Escape);
        });
        EXPECT_FALSE(stored);
        EXPECT_EQ(checks.password, "OLD");
    }
}

TEST_F(ChangePasswordDialogTest, RetriesUntilTheServerAcceptsOne)
{
    checks.refusals = QStringList { "Password was used before." };
    const bool stored = show("Jdoe", false, Expired, [&](QWidget* w) {
        EXPECT_EQ(text(w, "edtUserName"), "JDOE");
        typeLine(w, "new1");
        typeLine(w, "new1");
        EXPECT_EQ(messages, QStringList { "Password was used before." });
        EXPECT_EQ(ModalDriver::focusName(w), "edtNewPassword");
        // Letters differing only in case match, since both fields take upper case.
        typeLine(w, "Fresh9");
        typeLine(w, "fRESH9");
    });
    EXPECT_TRUE(stored);
    EXPECT_EQ(checks.password, "FRESH9");
    EXPECT_EQ(checks.calls, (QStringList { "exists Jdoe", "update JDOE NEW1", "update JDOE FRESH9" }));
}

TEST_F(ChangePasswordDialogTest, EveryWayOfCancellingAnswersFalseAndStoresNothing)
{
    const std::pair<const char*, ModalDriver::Steps> ways[] = {
        { "Escape", [](QWidget* w) { ModalDriver::press(w, Qt::Key_Escape); } },
        { "Cancel button", [](QWidget* w) { ModalDriver::control<QPushButton>(w, "btnCancel")->click(); } },
        { "Enter on the focused Cancel button",
            [](QWidget* w) {
                ModalDriver::control(w, "btnCancel")->setFocus();
                ModalDriver::press(w, Qt::Key_Return);
            } },
        { "the window closed", [](QWidget* w) { w->close(); } },
    };
    for (const auto& [name, cancel] : ways) {
        SCOPED_TRACE(name);
        checks.calls.clear();
        const bool stored = show("jdoe", true, QString(), [&](QWidget* w) {
            typeLine(w, "old");
            typeLine(w, "new1");
            cancel(w);
        });
        EXPECT_FALSE(stored);
        EXPECT_EQ(checks.calls, QStringList { "exists jdoe" });
    }
}

TEST_F(ChangePasswordDialogTest, EnterOnTheFocusedOkButtonPressesIt)
{
    EXPECT_TRUE(show("jdoe", false, QString(), [](QWidget* w) {
        ModalDriver::type(w, "n");
        ModalDriver::press(w, Qt::Key_Tab);
        ModalDriver::type(w, "n");
        ModalDriver::press(w, Qt::Key_Tab);
        EXPECT_EQ(ModalDriver::focusName(w), "btnOK");
        ModalDriver::press(w, Qt::Key_Return);
    }));
    EXPECT_EQ(checks.password, "N");
}

TEST_F(ChangePasswordDialogTest, HiddenRowsShrinkTheWindow)
{
    struct Measured {
        QSize window;
        bool messageShown = false, oldShown = false;
        QString messageText, caption;
        QStringList tabOrder;
    };
    auto measure = [&](bool requireOld, const QString& message) {
        Measured m;
        show("jdoe", requireOld, message, [&](QWidget* w) {
            m.window = w->size();
            m.messageShown = ModalDriver::control(w, "pnlMessage")->isVisible();
            m.oldShown = ModalDriver::control(w, "pnlOldPassword")->isVisible();
            m.messageText = ModalDriver::control<QLabel>(w, "lblMessage")->text();
            m.caption = w->windowTitle();
            for (int i = 0; i < 5; ++i) {
                m.tabOrder << ModalDriver::focusName(w);
                ModalDriver::press(w, Qt::Key_Tab);
            }
            w->close();
        });
        return m;
    };
    const Measured full = measure(true, Expired);
    const Measured noMessage = measure(true, QString());
    const Measured bare = measure(false, QString());

    EXPECT_EQ(full.caption, "Change Password");
    // The client area of 346 x 201 inside a border of 8.
    EXPECT_EQ(full.window, QSize(362, 217));
    EXPECT_TRUE(full.messageShown);
    EXPECT_EQ(full.messageText, Expired);
    EXPECT_EQ(full.tabOrder,
        (QStringList { "edtOldPassword", "edtNewPassword", "edtConfirmNewPassword", "btnOK", "btnCancel" }));

    EXPECT_FALSE(noMessage.messageShown);
    EXPECT_EQ(noMessage.window, QSize(362, 217 - 29));

    EXPECT_FALSE(bare.oldShown);
    EXPECT_EQ(bare.window, QSize(362, 217 - 29 - 32));
    EXPECT_EQ(bare.tabOrder,
        (QStringList { "edtNewPassword", "edtConfirmNewPassword", "btnOK", "btnCancel", "edtNewPassword" }));
}

TEST_F(ChangePasswordDialogTest, ControlsStandWhereDesigned)
{
    show("jdoe", true, Expired, [](QWidget* w) {
        EXPECT_EQ(ModalDriver::control(w, "pnlMessage")->geometry(), QRect(8, 8, 346, 29));
        EXPECT_EQ(ModalDriver::control(w, "lblMessage")->geometry(), QRect(8, 8, 330, 13));
        EXPECT_EQ(ModalDriver::control(w, "pnlUserName")->geometry(), QRect(8, 37, 346, 32));
        EXPECT_EQ(ModalDriver::control(w, "edtUserName")->geometry(), QRect(136, 8, 200, 21));
        EXPECT_EQ(ModalDriver::control(w, "pnlOldPassword")->geometry(), QRect(8, 69, 346, 32));
        EXPECT_EQ(ModalDriver::control(w, "pnlNewPassword")->geometry(), QRect(8, 101, 346, 70));
        EXPECT_EQ(ModalDriver::control(w, "edtConfirmNewPassword")->geometry(), QRect(136, 40, 200, 21));
        EXPECT_EQ(ModalDriver::control(w, "pnlButtons")->geometry(), QRect(8, 171, 346, 38));
        EXPECT_EQ(ModalDriver::control(w, "btnOK")->geometry(), QRect(160, 8, 81, 25));
        EXPECT_EQ(ModalDriver::control(w, "btnCancel")->geometry(), QRect(256, 8, 81, 25));
        auto* userName = ModalDriver::control<QLineEdit>(w, "edtUserName");
        EXPECT_TRUE(userName->isReadOnly());
        EXPECT_EQ(userName->focusPolicy() & Qt::TabFocus, 0);
        for (const char* name : { "edtOldPassword", "edtNewPassword", "edtConfirmNewPassword" })
            EXPECT_EQ(ModalDriver::control<QLineEdit>(w, name)->echoMode(), QLineEdit::Password) << name;
        w->close();
    });
}

TEST_F(ChangePasswordDialogTest, TextsStayWholeInTheLargestSystemFont)
{
    SystemFont larger(9);
    show("jdoe", true, Expired, [](QWidget* w) {
        const int column = ModalDriver::control(w, "edtUserName")->x();
        const int moved = column - 136;
        EXPECT_GE(moved, 0);
        EXPECT_EQ(w->width(), 362 + moved);
        for (const char* name :
            { "lblUserName", "lblOldPassword", "lblNewPassword", "lblConfirmNewPassword" }) {
            const QWidget* label = ModalDriver::control(w, name);
            EXPECT_LE(label->geometry().right() + 2, column) << name;
            EXPECT_GE(label->width(), label->sizeHint().width()) << name;
        }
        for (const char* name : { "edtOldPassword", "edtNewPassword", "edtConfirmNewPassword" })
            EXPECT_EQ(ModalDriver::control(w, name)->x(), column) << name;
        EXPECT_EQ(ModalDriver::control(w, "btnCancel")->x(), 256 + moved);
        w->close();
    });
}

TEST_F(ChangePasswordDialogTest, ALongMessageIsShownWhole)
{
    const QString message
        = QStringLiteral("Your password has expired and must be changed. ").repeated(4).trimmed();
    show("jdoe", false, message, [&](QWidget* w) {
        auto* label = ModalDriver::control<QLabel>(w, "lblMessage");
        EXPECT_GT(label->height(), 13);
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_EQ(ModalDriver::control(w, "pnlMessage")->height(), label->height() + 16);
        w->close();
    });
}

} // namespace

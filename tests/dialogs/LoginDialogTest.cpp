// The login dialog as a person meets it: keys typed into a real window on the offscreen platform.
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "SystemFont.h"
#include "access/fmLoginDialog.h"
#include "toolkit/Application.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const QString Caption = QStringLiteral("Wardline Suite Menu");

struct Answer {
    bool result = false;
    QString userName;
    QString password;
    bool requestChange = false;
};

class LoginDialogTest : public ::testing::Test {
protected:
    LoginDialogTest() { application.createForm(mainWindow); }

    // Shows the dialog, checks the main window is disabled while it is open and enabled after.
    Answer show(bool allowChange, ModalDriver::Steps steps)
    {
        driver.then([this, steps](QWidget* window) {
            EXPECT_FALSE(mainWindow->isEnabled());
            steps(window);
        });
        Answer answer;
        answer.result
            = ShowLoginDialog(Caption, allowChange, answer.userName, answer.password, answer.requestChange);
        EXPECT_TRUE(mainWindow->isEnabled());
        return answer;
    }

    SystemFont font { 8 };
    toolkit::Application application;
    toolkit::Form* mainWindow = nullptr;
    ModalDriver driver;
};

struct LoginPath {
    const char* name;
    bool allowChange;
    ModalDriver::Steps steps;
    bool result;
    QString userName;
    QString password;
    bool requestChange;
};

void typeName(QWidget* window)
{
    ModalDriver::type(window, QStringLiteral("jdoe"));
}

void typeNameAndPassword(QWidget* window)
{
    typeName(window);
    ModalDriver::press(window, Qt::Key_Tab);
    ModalDriver::type(window, QStringLiteral("s3cret"));
}

void tabTimes(QWidget* window, int count)
{
    for (int i = 0; i < count; ++i)
        ModalDriver::press(window, Qt::Key_Tab);
}

TEST_F(LoginDialogTest, EveryWayOfClosingAnswersAndCopiesTheTextsOut)
{
    const LoginPath paths[] = {
        { "Enter in each field", true,
            [](QWidget* w) {
                typeName(w);
                ModalDriver::press(w, Qt::Key_Return);
                EXPECT_EQ(ModalDriver::focusName(w), "edtPassword");
                ModalDriver::type(w, QStringLiteral("s3cret"));
                ModalDriver::press(w, Qt::Key_Return);
            },
            true, "JDOE", "S3CRET", false },
        { "Enter with empty fields", true,
            [](QWidget* w) {
                ModalDriver::press(w, Qt::Key_Return);
                EXPECT_EQ(ModalDriver::focusName(w), "edtPassword");
                ModalDriver::press(w, Qt::Key_Return);
            },
            true, "", "", false },
        { "Enter on the ticked box", true,
            [](QWidget* w) {
                typeNameAndPassword(w);
                ModalDriver::press(w, Qt::Key_Tab);
                ModalDriver::press(w, Qt::Key_Space);
                EXPECT_EQ(ModalDriver::focusName(w), "ckRequestChangePassword");
                ModalDriver::press(w, Qt::Key_Return);
            },
            true, "JDOE", "S3CRET", true },
        { "Enter on the focused Login button", true,
            [](QWidget* w) {
                typeNameAndPassword(w);
                tabTimes(w, 2);
                EXPECT_EQ(ModalDriver::focusName(w), "btnLogin");
                ModalDriver::press(w, Qt::Key_Return);
            },
            true, "JDOE", "S3CRET", false },
        { "the Login accelerator", true,
            [](QWidget* w) {
                typeName(w);
                ModalDriver::press(w, Qt::Key_L, Qt::AltModifier);
            },
            true, "JDOE", "", false },
        { "Login without the box", false,
            [](QWidget* w) {
                typeNameAndPassword(w);
                ModalDriver::press(w, Qt::Key_Tab);
                EXPECT_EQ(ModalDriver::focusName(w), "btnLogin");
                ModalDriver::press(w, Qt::Key_Space);
            },
            true, "JDOE", "S3CRET", false },
        { "Escape in the user-name field", true,
            [](QWidget* w) {
                typeName(w);
                ModalDriver::press(w, Qt::Key_Escape);
            },
            false, "JDOE", "", false },
        { "Escape in the password field", true,
            [](QWidget* w) {
                typeNameAndPassword(w);
                ModalDriver::press(w, Qt::Key_Escape);
            },
            false, "JDOE", "S3CRET", false },
        { "Escape on the ticked box", true,
            [](QWidget* w) {
                typeNameAndPassword(w);
                ModalDriver::press(w, Qt::Key_Tab);
                ModalDriver::press(w, Qt::Key_Space);
                ModalDriver::press(w, Qt::Key_Escape);
            },
            false, "JDOE", "S3CRET", true },
        { "Enter on the focused Cancel button", true,
            [](QWidget* w) {
                typeNameAndPassword(w);
                tabTimes(w, 3);
                EXPECT_EQ(ModalDriver::focusName(w), "btnCancel");
                ModalDriver::press(w, Qt::Key_Return);
            },
            false, "JDOE", "S3CRET", false },
        { "the Cancel button clicked", true,
            [](QWidget* w) {
                typeNameAndPassword(w);
                ModalDriver::control<QPushButton>(w, "btnCancel")->click();
            },
            false, "JDOE", "S3CRET", false },
        { "the window closed", true,
            [](QWidget* w) {
                typeName(w);
                w->close();
            },
            false, "JDOE", "", false },
    };
    for (const LoginPath& path : paths) {
        SCOPED_TRACE(path.name);
        const Answer answer = show(path.allowChange, path.steps);
        EXPECT_EQ(answer.result, path.result);
        EXPECT_EQ(answer.userName, path.userName);
        EXPECT_EQ(answer.password, path.password);
        EXPECT_EQ(answer.requestChange, path.requestChange);
    }
}

TEST_F(LoginDialogTest, TabRunsThroughFieldsBoxAndButtonsAndWrapsAround)
{
    for (const bool allowChange : { true, false }) {
        SCOPED_TRACE(allowChange ? "with the box" : "without the box");
        QStringList visited;
        show(allowChange, [&](QWidget* w) {
            visited << ModalDriver::focusName(w);
            for (int i = 0; i < (allowChange ? 5 : 4); ++i) {
                ModalDriver::press(w, Qt::Key_Tab);
                visited << ModalDriver::focusName(w);
            }
            w->close();
        });
        QStringList expected { "edtUserName", "edtPassword", "ckRequestChangePassword", "btnLogin",
            "btnCancel", "edtUserName" };
        if (!allowChange)
            expected.removeAll("ckRequestChangePassword");
        EXPECT_EQ(visited, expected);
    }
}

TEST_F(LoginDialogTest, TheChangePasswordRowDecidesTheHeights)
{
    struct Measured {
        QSize window;
        QRect login, buttons, nameAndPassword;
        bool rowVisible = false;
        QString caption;
    };
    auto measure = [&](bool allowChange) {
        Measured m;
        show(allowChange, [&](QWidget* w) {
            m.window = w->size();
            m.login = ModalDriver::control(w, "pnlLogin")->geometry();
            m.buttons = ModalDriver::control(w, "pnlButtons")->geometry();
            m.nameAndPassword = ModalDriver::control(w, "pnlNameAndPassword")->geometry();
            m.rowVisible = ModalDriver::control(w, "pnlRequestChangePassword")->isVisible();
            m.caption = w->windowTitle();
            w->close();
        });
        return m;
    };
    const Measured with = measure(true);
    const Measured without = measure(false);

    EXPECT_EQ(with.caption, "Velmark Login: Wardline Suite Menu");
    // The client area of 395 x 152 inside a border of 5.
    EXPECT_EQ(with.window, QSize(405, 162));
    EXPECT_EQ(with.login, QRect(5, 5, 395, 121));
    EXPECT_EQ(with.buttons, QRect(5, 126, 395, 31));
    EXPECT_EQ(with.nameAndPassword, QRect(1, 1, 393, 89));
    EXPECT_TRUE(with.rowVisible);

    EXPECT_EQ(without.window, QSize(405, 132));
    EXPECT_EQ(without.login.height(), 91);
    EXPECT_EQ(without.buttons.top(), without.login.bottom() + 1);
    EXPECT_FALSE(without.rowVisible);
}

TEST_F(LoginDialogTest, ControlsStandWhereDesigned)
{
    show(true, [](QWidget* w) {
        EXPECT_EQ(ModalDriver::control(w, "edtUserName")->geometry(), QRect(70, 13, 175, 21));
        EXPECT_EQ(ModalDriver::control(w, "edtPassword")->geometry(), QRect(70, 56, 175, 21));
        EXPECT_EQ(ModalDriver::control(w, "pnlImage")->geometry(), QRect(253, 12, 133, 70));
        EXPECT_EQ(ModalDriver::control(w, "imgOrvane")->geometry(), QRect(1, 1, 131, 68));
        // The box grows to its caption where the font needs it.
        const QRect box = ModalDriver::control(w, "ckRequestChangePassword")->geometry();
        EXPECT_EQ(box.topLeft(), QPoint(70, 2));
        EXPECT_EQ(box.height(), 17);
        EXPECT_GE(box.width(), 179);
        EXPECT_EQ(ModalDriver::control(w, "btnLogin")->geometry(), QRect(237, 8, 75, 23));
        EXPECT_EQ(ModalDriver::control(w, "btnCancel")->geometry(), QRect(319, 8, 75, 23));
        // Labels stay right-justified against their fields whatever the font's width.
        for (const char* name : { "lblUserName", "lblPassword" })
            EXPECT_EQ(ModalDriver::control(w, name)->geometry().right(), 67) << name;
        EXPECT_FALSE(ModalDriver::control<QLabel>(w, "imgOrvane")->pixmap().isNull());
        w->close();
    });
}

TEST_F(LoginDialogTest, TextsStayWholeInTheLargestSystemFont)
{
    SystemFont larger(9);
    show(true, [](QWidget* w) {
        const QWidget* userName = ModalDriver::control(w, "edtUserName");
        const int moved = userName->x() - 70;
        EXPECT_GE(moved, 0);
        EXPECT_EQ(w->width(), 405 + moved);
        for (const char* name : { "lblUserName", "lblPassword" }) {
            const QWidget* label = ModalDriver::control(w, name);
            EXPECT_GE(label->x(), 2) << name;
            EXPECT_LE(label->geometry().right() + 2, userName->x()) << name;
            EXPECT_GE(label->width(), label->sizeHint().width()) << name;
        }
        const QWidget* box = ModalDriver::control(w, "ckRequestChangePassword");
        EXPECT_GE(box->width(), box->sizeHint().width());
        EXPECT_EQ(ModalDriver::control(w, "pnlImage")->x(), 253 + moved);
        EXPECT_EQ(ModalDriver::control(w, "btnCancel")->x(), 319 + moved);
        w->close();
    });
}

TEST_F(LoginDialogTest, EntriesAreUpperCaseAndThePasswordIsMasked)
{
    show(true, [](QWidget* w) {
        ModalDriver::type(w, QStringLiteral("o'brien; --x"));
        ModalDriver::press(w, Qt::Key_Return);
        ModalDriver::type(w, QStringLiteral("pa55word"));
        auto* userName = ModalDriver::control<QLineEdit>(w, "edtUserName");
        auto* password = ModalDriver::control<QLineEdit>(w, "edtPassword");
        EXPECT_EQ(userName->displayText(), "O'BRIEN; --X");
        EXPECT_EQ(password->text(), "PA55WORD");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(password->displayText().contains(QLatin1Char('P')));
        // Pasted or set text follows the same rule.
        userName->setText(QStringLiteral("mixed Case"));
        EXPECT_EQ(userName->text(), "MIXED CASE");
        w->close();
    });
}

TEST_F(LoginDialogTest, EachDialogStartsEmptyWithTheBoxUnticked)
{
    show(true, [](QWidget* w) {
        typeNameAndPassword(w);
        ModalDriver::press(w, Qt::Key_Tab);
        ModalDriver::press(w, Qt::Key_Space);
        ModalDriver::press(w, Qt::Key_Return);
    });
    show(true, [](QWidget* w) {
        EXPECT_EQ(ModalDriver::focusName(w), "edtUserName");
        EXPECT_TRUE(ModalDriver::control<QLineEdit>(w, "edtUserName")->text().isEmpty());
        EXPECT_TRUE(ModalDriver::control<QLineEdit>(w, "edtPassword")->text().isEmpty());
        EXPECT_FALSE(ModalDriver::control<QCheckBox>(w, "ckRequestChangePassword")->isChecked());
        w->close();
    });
}

TEST(LoginDialogWithoutMainWindowTest, ShowsAndAnswersWithoutAnApplicationWindow)
{
    ModalDriver driver;
    driver.then([](QWidget* w) {
        ModalDriver::type(w, QStringLiteral("a"));
        ModalDriver::press(w, Qt::Key_Return);
        ModalDriver::press(w, Qt::Key_Return);
    });
    QString userName, password;
    bool requestChange = true;
    EXPECT_TRUE(ShowLoginDialog(Caption, true, userName, password, requestChange));
    EXPECT_EQ(userName, "A");
    EXPECT_FALSE(requestChange);
}

} // namespace

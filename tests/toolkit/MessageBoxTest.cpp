#include "toolkit/MessageBox.h"

#include "QtPrinters.h"
#include "toolkit/Application.h"
#include "toolkit/Colors.h"
#include "toolkit/Fonts.h"
#include "toolkit/ScreenCursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Presses a button of the message box that is about to open, as a person would.
void pressWhenShown(QMessageBox::StandardButton button, QString* seenText = nullptr)
{
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (seenText)
            *seenText = box->windowTitle() + "|" + box->text();
        box->button(button)->click();
    });
}

TEST(MessageBoxTest, RealBoxesAnswerThePressedButton)
{
    QString seen;
    pressWhenShown(QMessageBox::No, &seen);
    EXPECT_EQ(toolkit::messageDlg(
                  "Delete it?", toolkit::MsgDlgType::mtConfirmation, toolkit::mbYes | toolkit::mbNo),
        toolkit::mrNo);
    EXPECT_EQ(seen, "Confirm|Delete it?");

    pressWhenShown(QMessageBox::Ok, &seen);
    EXPECT_EQ(
        toolkit::messageBox("Wardline Suite", "Saved.", toolkit::MsgDlgType::mtInformation, toolkit::mbOK),
        toolkit::mrOk);
    EXPECT_EQ(seen, "Wardline Suite|Saved.");
}

TEST(MessageBoxTest, TheResponderAnswersInsteadOfAPerson)
{
    toolkit::Application application;
    application.setTitle("Wardline Suite");
    QList<toolkit::MessageRequest> asked;
    toolkit::setMessageResponder([&](const toolkit::MessageRequest& request) {
        asked << request;
        return toolkit::mrYes;
    });
    EXPECT_EQ(toolkit::messageDlg("Skip?", toolkit::MsgDlgType::mtError, toolkit::mbYes | toolkit::mbNo),
        toolkit::mrYes);
    toolkit::showMessage("Hello");
    toolkit::setMessageResponder({});
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].caption, "Error");
    EXPECT_EQ(asked[0].buttons, toolkit::mbYes | toolkit::mbNo);
    EXPECT_EQ(asked[1].caption, "Wardline Suite");
    EXPECT_EQ(asked[1].text, "Hello");
}

TEST(ColorsTest, PlainColoursAreBlueGreenRedAndSystemColoursComeFromThePalette)
{
    EXPECT_EQ(toolkit::toQColor(12279855), QColor(0x2F, 0x60, 0xBB));
    EXPECT_EQ(toolkit::toQColor(toolkit::clWhite), QColor(Qt::white));
    EXPECT_EQ(toolkit::toQColor(toolkit::clWindow), QGuiApplication::palette().color(QPalette::Base));
}

TEST(FontsTest, DesignHeightsInPixelsBecomePoints)
{
    EXPECT_EQ(toolkit::pointSize(toolkit::designFont("Tahoma", -11)), 8);
    EXPECT_EQ(toolkit::pointSize(toolkit::designFont("Tahoma", -24, true)), 18);
    QFont pixels("Tahoma");
    pixels.setPixelSize(16);
    EXPECT_EQ(toolkit::pointSize(pixels), 12);
    ASSERT_TRUE(toolkit::systemMessageFont().has_value());
    toolkit::setMessageFontSource([] { return std::optional<QFont>(); });
    EXPECT_FALSE(toolkit::systemMessageFont().has_value());
    toolkit::setMessageFontSource({});
}

TEST(ScreenCursorTest, TheHourglassGuardPutsBackWhatItFound)
{
    EXPECT_EQ(toolkit::screenCursor(), Qt::ArrowCursor);
    {
        toolkit::HourglassCursor busy;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        toolkit::setScreenCursor(Qt::CrossCursor);
    }
    EXPECT_EQ(toolkit::screenCursor(), Qt::ArrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace

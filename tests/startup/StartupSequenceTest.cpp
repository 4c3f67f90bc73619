#include "startup/StartupSequence.h"

#include "QtPrinters.h"
#include "platform/Exception.h"
#include "startup/fmSplash.h"
#include "toolkit/ProgressBar.h"

#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A stand-in menu window: the first form created, it becomes the main window; it closes itself
// once the message loop runs.
class MenuWindow : public toolkit::Form {
    Q_OBJECT
public:
    explicit MenuWindow(QObject* owner)
        : Form(owner)
    {
        QTimer::singleShot(0, this, [this] { close(); });
    }
};

TEST(StartupSequenceTest, TheSplashShowsBothStepsAroundTheDataModuleAndIsGoneBeforeTheMenu)
{
    QStringList seen;
    StartupSequence sequence;
    sequence.createDataModule = [&](toolkit::Application& application) {
        seen << QString("title=%1 taskbar=%2").arg(application.title()).arg(application.mainFormOnTaskBar());
        seen << QString("%1 %2 %3 visible=%4 headings=%5")
                    .arg(frmSplash->pbarPrimary->position())
                    .arg(frmSplash->lblPrimaryCaption->text())
                    .arg(frmSplash->cursor().shape() == Qt::WaitCursor ? "hourglass" : "arrow")
                    .arg(frmSplash->isVisible())
                    .arg(frmSplash->lblPROGRAM_GROUP->isVisible());
        QObject::connect(frmSplash->pbarPrimary, &toolkit::ProgressBar::positionChanged, [&](int position) {
            seen << QString("%1 %2").arg(position).arg(frmSplash->lblPrimaryCaption->text());
        });
    };
    MenuWindow* menu = nullptr;
    sequence.createMainWindow = [&](toolkit::Application& application) {
        seen << QString("splash=%1").arg(frmSplash == nullptr ? "gone" : "there");
        application.createForm(menu);
    };
    sequence.reportFailure = [&](std::exception_ptr failure) { seen << "reported " + messageOf(failure); };

    toolkit::Application application;
    EXPECT_TRUE(sequence.run(application));
    EXPECT_EQ(seen,
        QStringList(
            { "title=Wardline Suite taskbar=0", "50 Initializing [Module]... hourglass visible=1 headings=1",
                "100 Initializing [Done]...", "splash=gone" }));
    EXPECT_EQ(application.mainForm(), menu);
    EXPECT_TRUE(application.terminated());
}

TEST(StartupSequenceTest, AFailureEscapingTheStartIsReportedAndTheSplashFreed)
{
    QStringList seen;
    StartupSequence sequence;
    QPointer<TfrmSplash> splash;
    sequence.createDataModule = [&](toolkit::Application&) {
        splash = frmSplash;
        throw Exception("Orvane.ini could not be found.");
    };
    sequence.createMainWindow = [&](toolkit::Application&) { seen << "menu created"; };
    sequence.reportFailure = [&](std::exception_ptr failure) {
        seen << "reported " + messageOf(failure) + (frmSplash ? " (splash still there)" : "");
    };

    toolkit::Application application;
    EXPECT_FALSE(sequence.run(application));
    EXPECT_EQ(seen, QStringList({ "reported Orvane.ini could not be found. (splash still there)" }));
    EXPECT_EQ(frmSplash, nullptr);
    EXPECT_TRUE(splash.isNull());
}

TEST(StartupSequenceTest, WithoutAMenuWindowTheProgramEndsAfterTheSplash)
{
    StartupSequence sequence;
    toolkit::Application application;
    EXPECT_TRUE(sequence.run(application));
    EXPECT_EQ(frmSplash, nullptr);
    EXPECT_TRUE(application.components().isEmpty());
}

} // namespace

#include "StartupSequenceTest.moc"

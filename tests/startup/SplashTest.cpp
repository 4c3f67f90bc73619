#include "QtPrinters.h"
#include "platform/Exception.h"
#include "startup/OvApplicationInfo.h"
#include "startup/fmSplash.h"
#include "toolkit/DataModule.h"
#include "toolkit/ProgressBar.h"
#include "toolkit/ScreenCursor.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

QString wardlineProgram()
{
    return qEnvironmentVariable("WARDLINE_BUILD_DIR") + "/bin/wardline";
}

struct Step {
    int position;
    QString caption;
    bool operator==(const Step&) const = default;
};

// A splash window that writes down every step it shows, and how many of its kind exist.
class RecordingSplash : public TfrmSplash {
    Q_OBJECT
public:
    explicit RecordingSplash(QObject* owner = nullptr)
        : TfrmSplash(owner)
    {
        ++alive;
        connect(pbarPrimary, &toolkit::ProgressBar::positionChanged, this, [this](int position) {
            steps << Step { position, lblPrimaryCaption->text() };
        });
    }
    ~RecordingSplash() override { --alive; }
    static inline int alive = 0;
    static inline QList<Step> steps;
};

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { RecordingSplash::steps.clear(); }
    // Creation resets the bar to 0; only the steps count.
    static QList<Step> stepsTaken()
    {
        QList<Step> taken = RecordingSplash::steps;
        taken.removeIf([](const Step& step) { return step.position == 0; });
        return taken;
    }
    void TearDown() override
    {
        ApplicationInfo->setLongGroupName(QString());
        ApplicationInfo->setLongName(QString());
    }
    Step stepOf(const TfrmSplash& splash) const
    {
        return { splash.pbarPrimary->position(), splash.lblPrimaryCaption->text() };
    }
    toolkit::Application application;
};

TEST_F(SplashTest, CreationStartsAtZeroWithTheProgramsOwnFile)
{
    const auto splash = toolkit::construct<TfrmSplash>();
    EXPECT_EQ(splash->pbarPrimary->position(), 0);
    EXPECT_EQ(splash->MaxSteps(), 10);
    EXPECT_EQ(splash->FileName(), ModuleFileName());
    EXPECT_EQ(splash->windowTitle(), "Initializing...");
    EXPECT_EQ(splash->size(), QSize(531, 310));
    EXPECT_EQ(splash->pbarPrimary->geometry(), QRect(16, 278, 500, 23));
    EXPECT_EQ(splash->lblPrimaryCaption->geometry(), QRect(8, 256, 513, 25));
    EXPECT_EQ(splash->imageOrvane->geometry(), QRect(16, 16, 497, 237));
    EXPECT_EQ(splash->lblPROGRAM_GROUP->pos(), QPoint(8, 8));
    EXPECT_EQ(splash->lblPROGRAM_GROUP->palette().color(QPalette::WindowText), QColor(0x2F, 0x60, 0xBB));
    // The test program has no version record.
    EXPECT_EQ(splash->ModuleName(), "Value Not Available");
    EXPECT_EQ(splash->ProgramGroup(), "Value Not Available");
    EXPECT_EQ(splash->lblVERSION_NO->text(), "Version Value Not Available");
}

TEST_F(SplashTest, HeadingsComeFromTheVersionRecordUnlessTheApplicationDescribesItself)
{
    const auto splash = toolkit::construct<TfrmSplash>();
    splash->setFileName(wardlineProgram());
    EXPECT_EQ(splash->lblMODULE_NAME->text(), "Wardline Suite");
    EXPECT_EQ(splash->lblPROGRAM_GROUP->text(), "Wardline System Menu");
    EXPECT_EQ(splash->lblVERSION_NO->text(), "Version 4.6.11.0000");

    ApplicationInfo->setLongGroupName("Jail Management");
    ApplicationInfo->setLongName("Menu");
    splash->setFileName(wardlineProgram());
    EXPECT_EQ(splash->lblMODULE_NAME->text(), "Jail Management");
    EXPECT_EQ(splash->lblPROGRAM_GROUP->text(), "Menu");
    EXPECT_EQ(splash->lblVERSION_NO->text(), "Version 4.6.11.0000");
}

TEST_F(SplashTest, StepsMoveTheBarAndShowTrimmedCaptions)
{
    const auto splash = toolkit::construct<TfrmSplash>();
    splash->show();
    EXPECT_FALSE(splash->lblPROGRAM_GROUP->isVisible());
    EXPECT_FALSE(splash->lblVERSION_NO->isVisible());

    splash->PrimaryStepIt(2, "Module");
    EXPECT_EQ(stepOf(*splash), (Step { 50, "Initializing [Module]..." }));
    // The headings appear with the first step.
    EXPECT_TRUE(splash->lblPROGRAM_GROUP->isVisible());
    EXPECT_TRUE(splash->lblMODULE_NAME->isVisible());
    EXPECT_TRUE(splash->lblVERSION_NO->isVisible());

    splash->PrimaryStepIt(2, "  Done \t");
    EXPECT_EQ(stepOf(*splash), (Step { 100, "Initializing [Done]..." }));
    // Steps beyond the count are taken: the position passes 100.
    splash->PrimaryStepIt(2, "Extra");
    EXPECT_EQ(stepOf(*splash), (Step { 150, "Initializing [Extra]..." }));
}

TEST_F(SplashTest, TheOneArgumentStepUsesMaxStepsAndTruncates)
{
    const auto splash = toolkit::construct<TfrmSplash>();
    splash->setMaxSteps(3);
    QList<int> positions;
    for (int i = 0; i < 3; ++i) {
        splash->PrimaryStepIt("x");
        positions << splash->pbarPrimary->position();
    }
    EXPECT_EQ(positions, QList<int>({ 33, 66, 100 }));
}

class Module : public toolkit::DataModule {
    Q_OBJECT
public:
    using DataModule::DataModule;
};

class Window : public toolkit::Form {
    Q_OBJECT
public:
    using Form::Form;
};

class FailingModule : public toolkit::DataModule {
    Q_OBJECT
public:
    explicit FailingModule(QObject* owner)
        : DataModule(owner)
    {
        throw Exception("cannot load");
    }
};

TEST_F(SplashTest, InitializeObjectsCreatesTheListBehindItsOwnSplash)
{
    QObject* module = nullptr;
    QObject* mainWindow = nullptr;
    QObject* other = nullptr;
    TfrmSplash::InitializeObjects<RecordingSplash>(
        { TOvCreationItem(&module, componentClass<Module>(), "Access", true),
            TOvCreationItem(&mainWindow, componentClass<Window>(), "Menu", true),
            TOvCreationItem(&other, componentClass<Window>(), " Other ", false) },
        true);
    EXPECT_EQ(stepsTaken(),
        QList<Step>({ { 25, "Initializing [Access]..." }, { 50, "Initializing [Menu]..." },
            { 75, "Initializing [Other]..." }, { 100, "Initializing [Other]..." } }));
    ASSERT_NE(module, nullptr);
    EXPECT_NE(qobject_cast<Module*>(module), nullptr);
    EXPECT_EQ(application.mainForm(), mainWindow);
    EXPECT_EQ(application.components(), QList<QObject*>({ module, mainWindow, other }));
    EXPECT_EQ(RecordingSplash::alive, 0);
    EXPECT_EQ(toolkit::screenCursor(), Qt::ArrowCursor);
}

TEST_F(SplashTest, InitializeObjectsWithoutItemsOrWithoutSplash)
{
    TfrmSplash::InitializeObjects<RecordingSplash>({}, true);
    EXPECT_TRUE(stepsTaken().isEmpty());
    EXPECT_TRUE(application.components().isEmpty());

    QObject* module = nullptr;
    TfrmSplash::InitializeObjects<RecordingSplash>(
        { TOvCreationItem(&module, componentClass<Module>(), "A", false) }, false);
    EXPECT_NE(module, nullptr);
    EXPECT_TRUE(stepsTaken().isEmpty());
}

TEST_F(SplashTest, AFailedCreationStillFreesTheSplashAndRestoresTheCursor)
{
    QObject* module = nullptr;
    QObject* failing = nullptr;
    EXPECT_THROW(TfrmSplash::InitializeObjects<RecordingSplash>(
                     { TOvCreationItem(&module, componentClass<Module>(), "A", true),
                         TOvCreationItem(&failing, componentClass<FailingModule>(), "B", true) },
                     true),
        Exception);
    EXPECT_EQ(RecordingSplash::alive, 0);
    EXPECT_EQ(toolkit::screenCursor(), Qt::ArrowCursor);
    EXPECT_NE(module, nullptr);
}

} // namespace

#include "SplashTest.moc"

#include "QtPrinters.h"
#include "toolkit/Application.h"
#include "toolkit/Colors.h"
#include "toolkit/Fonts.h"
#include "toolkit/utThemeSupport.h"

#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

// Stand-ins for the component classes the themed forms know by name: they carry the class names
// and published properties of the real ones and nothing else.
class CalendarColors : public QObject {
    Q_OBJECT
    Q_PROPERTY(int MonthBackColor MEMBER MonthBackColor)
    Q_PROPERTY(int TitleTextColor MEMBER TitleTextColor)
public:
    int MonthBackColor = toolkit::clWhite;
    int TitleTextColor = toolkit::clWhite;
};

class CalendarAttributes : public QObject {
    Q_OBJECT
    Q_PROPERTY(QFont Font MEMBER Font)
    Q_PROPERTY(QObject* Colors READ colors)
public:
    QObject* colors() const { return Colors; }
    QFont Font = toolkit::designFont("Tahoma", -11);
    CalendarColors* Colors = new CalendarColors;
    ~CalendarAttributes() override { delete Colors; }
};

class TwwDBDateTimePicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* CalendarAttributes READ calendar)
    Q_PROPERTY(bool ParentFont MEMBER ParentFont)
public:
    using QWidget::QWidget;
    QObject* calendar() const { return Calendar; }
    ::CalendarAttributes* Calendar = new ::CalendarAttributes;
    bool ParentFont = true;
    ~TwwDBDateTimePicker() override { delete Calendar; }
};

class TwwRecordViewPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QFont LabelFont MEMBER LabelFont)
    Q_PROPERTY(TwwOnAfterCreateControlEvent OnAfterCreateControl MEMBER OnAfterCreateControl)
public:
    using QWidget::QWidget;
    QFont LabelFont = toolkit::designFont("Tahoma", -11);
    TwwOnAfterCreateControlEvent OnAfterCreateControl;
};

class TwwRecordViewDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QFont Font MEMBER Font)
    Q_PROPERTY(QFont LabelFont MEMBER LabelFont)
    Q_PROPERTY(TwwOnAfterCreateControlEvent OnAfterCreateControl MEMBER OnAfterCreateControl)
public:
    using QObject::QObject;
    QFont Font = toolkit::designFont("Tahoma", -11);
    QFont LabelFont = toolkit::designFont("Tahoma", -13, true);
    TwwOnAfterCreateControlEvent OnAfterCreateControl;
};

class TDBRichEdit : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class TRzDBRadioGroup : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QFont CaptionFont MEMBER CaptionFont)
public:
    using QWidget::QWidget;
    QFont CaptionFont = toolkit::designFont("Tahoma", -11, true);
};

// A label whose follow-the-parent switch is a published property.
class ParentFontLabel : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("ClassName", "TLabel")
    Q_PROPERTY(bool ParentFont MEMBER ParentFont)
public:
    using QLabel::QLabel;
    bool ParentFont = true;
};

class ImageMenuBar : public QMenuBar {
    Q_OBJECT
    Q_CLASSINFO("ClassName", "TMainMenu")
    Q_PROPERTY(QObject* Images READ images WRITE setImages)
public:
    using QMenuBar::QMenuBar;
    QObject* images() const { return Images; }
    void setImages(QObject* images)
    {
        Images = images;
        writes << images;
    }
    QObject* Images = nullptr;
    QList<QObject*> writes;
};

namespace {

QFont face(const char* family, int points)
{
    QFont font(family);
    font.setPointSize(points);
    return font;
}

// A window designed in "Tahoma" 8 with one of each kind of control the rules name.
class DesignedForm : public TVelThemeForm {
    Q_OBJECT
public:
    explicit DesignedForm(QObject* owner = nullptr)
        : TVelThemeForm(owner)
    {
        setFont(toolkit::designFont("Tahoma", -11));
        bigLabel->setFont(toolkit::designFont("Tahoma", -24, true));
        courierLabel->setFont(face("Courier New", 10));
        richEdit->setFont(toolkit::designFont("Tahoma", -11));
        parentFontLabel->setFont(face("Tahoma", 14));
        innerLabel->setFont(toolkit::designFont("Tahoma", -19));
        otherCalendar->Calendar->Colors->MonthBackColor = 0x00FFEEDD;
        OnCreate = toolkit::NotifyEvent(this, [this](QObject*) { fontSeenByCreate = font(); });
    }

    QLabel* bigLabel = new QLabel("Heading", this);
    QLabel* plainLabel = new QLabel("Follows", this);
    QLabel* courierLabel = new QLabel("Own face", this);
    TDBRichEdit* richEdit = new TDBRichEdit(this);
    ParentFontLabel* parentFontLabel = new ParentFontLabel("Switch on", this);
    TRzDBRadioGroup* radioGroup = new TRzDBRadioGroup(this);
    QWidget* panel = new QWidget(this);
    QLabel* innerLabel = new QLabel("Inside a panel", panel);
    TwwDBDateTimePicker* picker = new TwwDBDateTimePicker(panel);
    TwwDBDateTimePicker* otherCalendar = new TwwDBDateTimePicker(this);
    QFont fontSeenByCreate;
};

class ThemeSupportTest : public ::testing::Test {
protected:
    void useSystemFont(const char* family, int points)
    {
        toolkit::setMessageFontSource([=] { return std::optional<QFont>(face(family, points)); });
    }
    void TearDown() override { toolkit::setMessageFontSource({}); }
};

TEST_F(ThemeSupportTest, TheSystemMessageFontIsKeptBetweenEightAndNinePoints)
{
    struct Case {
        int systemPoints;
        int formPoints;
    };
    for (const Case c : { Case { 12, 9 }, Case { 7, 8 }, Case { 8, 8 }, Case { 9, 9 } }) {
        useSystemFont("DejaVu Sans", c.systemPoints);
        const auto form = toolkit::construct<DesignedForm>();
        EXPECT_EQ(form->font().family(), "DejaVu Sans");
        EXPECT_EQ(toolkit::pointSize(form->font()), c.formPoints) << c.systemPoints;
        // The creation handler already sees the themed font.
        EXPECT_EQ(form->fontSeenByCreate, form->font());
    }
}

TEST_F(ThemeSupportTest, WithoutASystemMessageFontTheDefaultGuiFontIsUsed)
{
    toolkit::setMessageFontSource([] { return std::optional<QFont>(); });
    const auto form = toolkit::construct<DesignedForm>();
    EXPECT_EQ(form->font().family(), toolkit::stockGuiFont().family());
}

TEST_F(ThemeSupportTest, FontsInTheFormFaceFollowWithTheirRelativeSize)
{
    useSystemFont("DejaVu Sans", 12); // the form goes from Tahoma 8 to DejaVu Sans 9
    const auto form = toolkit::construct<DesignedForm>();

    EXPECT_EQ(form->bigLabel->font().family(), "DejaVu Sans");
    EXPECT_EQ(toolkit::pointSize(form->bigLabel->font()), 19);
    EXPECT_TRUE(form->bigLabel->font().bold());
    EXPECT_EQ(toolkit::pointSize(form->innerLabel->font()), 15);
    EXPECT_EQ(form->innerLabel->font().family(), "DejaVu Sans");
    EXPECT_EQ(toolkit::pointSize(form->radioGroup->CaptionFont), 9);
    EXPECT_EQ(form->radioGroup->CaptionFont.family(), "DejaVu Sans");
    EXPECT_EQ(form->picker->Calendar->Font.family(), "DejaVu Sans");

    // Following the parent: takes the form's font through the parent, never set directly.
    EXPECT_EQ(form->plainLabel->font(), form->font());
    EXPECT_FALSE(form->plainLabel->testAttribute(Qt::WA_SetFont));
    // A published ParentFont switch that is on: not touched, even with a font of its own.
    EXPECT_EQ(form->parentFontLabel->font().family(), "Tahoma");
    EXPECT_EQ(toolkit::pointSize(form->parentFontLabel->font()), 14);
    // Another face keeps face and size; rich edits are left alone.
    EXPECT_EQ(form->courierLabel->font().family(), "Courier New");
    EXPECT_EQ(toolkit::pointSize(form->courierLabel->font()), 10);
    EXPECT_EQ(form->richEdit->font().family(), "Tahoma");
}

TEST_F(ThemeSupportTest, ARepeatedSettingChangeWithTheSameSystemFontChangesNoFont)
{
    useSystemFont("DejaVu Sans", 12);
    const auto form = toolkit::construct<DesignedForm>();
    const QList<QFont> before = { form->font(), form->bigLabel->font(), form->innerLabel->font(),
        form->radioGroup->CaptionFont, form->courierLabel->font() };
    for (int i = 0; i < 2; ++i) {
        QEvent change(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(form.get(), &change);
    }
    EXPECT_EQ(before,
        QList<QFont>({ form->font(), form->bigLabel->font(), form->innerLabel->font(),
            form->radioGroup->CaptionFont, form->courierLabel->font() }));

    // A real change of the system font moves the form and keeps the relative sizes.
    useSystemFont("Liberation Sans", 8);
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(form.get(), &change);
    EXPECT_EQ(form->font().family(), "Liberation Sans");
    EXPECT_EQ(form->bigLabel->font().family(), "Liberation Sans");
    EXPECT_EQ(toolkit::pointSize(form->bigLabel->font()), 18);
}

TEST_F(ThemeSupportTest, WhiteCalendarColoursGiveWayToSystemColours)
{
    const auto form = toolkit::construct<DesignedForm>();
    EXPECT_EQ(form->picker->Calendar->Colors->MonthBackColor, toolkit::clWindow);
    EXPECT_EQ(form->picker->Calendar->Colors->TitleTextColor, toolkit::clCaptionText);
    EXPECT_EQ(form->otherCalendar->Calendar->Colors->MonthBackColor, 0x00FFEEDD);
    EXPECT_EQ(form->otherCalendar->Calendar->Colors->TitleTextColor, toolkit::clCaptionText);
}

// A form with record-view components, with and without handlers of their own.
class RecordViewForm : public TVelThemeForm {
    Q_OBJECT
public:
    RecordViewForm()
    {
        setFont(toolkit::designFont("Tahoma", -11));
        panelWithHandler->setObjectName("rvPanel");
        panelWithHandler->OnAfterCreateControl
            = TwwOnAfterCreateControlEvent(this, [this](QObject* form, QObject*, QWidget* control) {
                  auto* picker = qobject_cast<TwwDBDateTimePicker*>(control);
                  calls << form->objectName() + ":"
                          + QString::number(picker ? picker->Calendar->Colors->MonthBackColor : 0);
              });
        panelWithoutHandler->setObjectName("rvPlain");
        dialogWithHandler->setObjectName("rvDialog");
        dialogWithHandler->OnAfterCreateControl = TwwOnAfterCreateControlEvent(
            this, [this](QObject*, QObject*, QWidget*) { calls << "dialog's own"; });
        dialogWithoutHandler->setObjectName("rvDialogPlain");
    }
    using TVelThemeForm::FOrigEventHandlers;

    QStringList calls;
    QWidget* box = new QWidget(this);
    TwwRecordViewPanel* panelWithHandler = new TwwRecordViewPanel(box);
    TwwRecordViewPanel* panelWithoutHandler = new TwwRecordViewPanel(this);
    TwwRecordViewDialog* dialogWithHandler = new TwwRecordViewDialog(this);
    TwwRecordViewDialog* dialogWithoutHandler = new TwwRecordViewDialog(this);
};

TEST_F(ThemeSupportTest, RecordViewEventsAreRedirectedAndTheOriginalHandlerStillRuns)
{
    useSystemFont("DejaVu Sans", 9);
    const auto form = toolkit::construct<RecordViewForm>();
    const TwwOnAfterCreateControlEvent formHandler = form->panelWithoutHandler->OnAfterCreateControl;
    ASSERT_TRUE(formHandler.bound());
    EXPECT_EQ(formHandler.data(), form.get());
    EXPECT_EQ(form->panelWithHandler->OnAfterCreateControl.data(), form.get());
    EXPECT_EQ(form->dialogWithoutHandler->OnAfterCreateControl.data(), form.get());
    // A record-view dialog that had a handler keeps it.
    EXPECT_NE(form->dialogWithHandler->OnAfterCreateControl.data(), nullptr);
    EXPECT_NE(form->dialogWithHandler->OnAfterCreateControl, formHandler);
    ASSERT_EQ(form->FOrigEventHandlers.size(), 2);
    EXPECT_EQ(form->FOrigEventHandlers[0].first, "rvPanel.OnAfterCreateControl");
    EXPECT_EQ(form->FOrigEventHandlers[1].first, "rvDialog.OnAfterCreateControl");

    // The panel makes a date picker for a field: the calendar is fixed first, then the
    // panel's own handler runs and sees the fixed colour.
    TwwDBDateTimePicker created;
    form->panelWithHandler->OnAfterCreateControl(form->panelWithHandler, nullptr, &created);
    EXPECT_EQ(created.Calendar->Colors->MonthBackColor, toolkit::clWindow);
    EXPECT_EQ(form->calls, QStringList({ "rvPanel:" + QString::number(toolkit::clWindow) }));

    // No recorded handler under the plain panel's name: only the fix.
    TwwDBDateTimePicker another;
    form->panelWithoutHandler->OnAfterCreateControl(form->panelWithoutHandler, nullptr, &another);
    EXPECT_EQ(another.Calendar->Colors->MonthBackColor, toolkit::clWindow);
    EXPECT_EQ(form->calls.size(), 1);

    // Record-view fonts in the form face follow too.
    EXPECT_EQ(form->dialogWithHandler->Font.family(), "DejaVu Sans");
    EXPECT_EQ(toolkit::pointSize(form->dialogWithHandler->LabelFont), 11);
    EXPECT_EQ(form->panelWithHandler->LabelFont.family(), "DejaVu Sans");
}

TEST_F(ThemeSupportTest, TheMainMenuIsRefreshedOnEveryShow)
{
    TVelMainThemeForm form;
    auto* menu = new ImageMenuBar(&form);
    QObject images;
    menu->Images = &images;
    QAction* first = menu->addAction("File");
    menu->addAction("Help");
    form.setMenu(menu);
    form.show();
    form.hide();
    form.show();
    EXPECT_EQ(menu->writes, QList<QObject*>({ nullptr, &images, nullptr, &images }));
    EXPECT_TRUE(first->isVisible());

    // Without an image list nothing is touched.
    menu->Images = nullptr;
    menu->writes.clear();
    form.hide();
    form.show();
    EXPECT_TRUE(menu->writes.isEmpty());
}

TEST_F(ThemeSupportTest, StartupWindowsOwnATaskbarButtonOnlyWhileNoMainWindowIsActive)
{
    toolkit::Application application;
    TVelStartupForm* splash = new TVelStartupForm(&application);
    splash->setWindowFlags(Qt::Tool);
    application.setMainFormOnTaskBar(false);
    splash->show();
    EXPECT_EQ(splash->windowType(), Qt::Tool);

    TVelStartupForm* login = new TVelStartupForm(&application);
    login->setWindowFlags(Qt::Tool);
    application.setMainFormOnTaskBar(true);
    login->show();
    EXPECT_EQ(login->windowType(), Qt::Window);
}

} // namespace

#include "ThemeSupportTest.moc"

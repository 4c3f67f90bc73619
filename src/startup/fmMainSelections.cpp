#include "startup/fmMainSelections.h"

#include "access/dmAccess.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"
#include "platform/Shell.h"
#include "startup/MenuArt.h"
#include "startup/fmMakeADecision.h"
#include "startup/fmSplash.h"
#include "toolkit/Application.h"
#include "toolkit/Background.h"
#include "toolkit/Colors.h"
#include "toolkit/Fonts.h"
#include "toolkit/StatusBar.h"
#include "toolkit/TrayIcon.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <array>

TfrmMainSelections* frmMainSelections = nullptr;

namespace {

const QString MenuLoginCaption = QStringLiteral("Wardline Suite Menu");
const QString SuiteID = QStringLiteral("WARD");
const QString RunSection = QStringLiteral("RUN");
const QString NoAccess = QStringLiteral("XX");

// One row per module button, in the order the buttons are checked. The tested name is looked
// for in the program folder; the launch name (letter case and trailing blank as the suite has
// always started it) is what the shell is given.
struct TModuleRow {
    QToolButton* TfrmMainSelections::*Button;
    const char* Name;
    const char* Caption;
    const char* TestedName;
    const char* LaunchName;
    QString TfrmMainSelections::*Level;
    // The level passed instead of the row's own; null when the row's own is passed.
    const char* PassedLevel;
    void (TfrmMainSelections::*Click)();
    ModulePicture Picture;
    QPoint Place;
};

const std::array<TModuleRow, 10> ModuleRows = { {
    { &TfrmMainSelections::bbBook, "bbBook", "Ward Intake", "WardIntake.exe", "WARDINTAKE.EXE ",
        &TfrmMainSelections::xsWardIntakeAccessLevel, nullptr, &TfrmMainSelections::bbBookClick,
        ModulePicture::Intake, { 5, 17 } },
    { &TfrmMainSelections::bbLog, "bbLog", "Ward Diary", "WardDiary.exe", "WARDDIARY.EXE ",
        &TfrmMainSelections::xsWardDiaryAccessLevel, nullptr, &TfrmMainSelections::bbLogClick,
        ModulePicture::Diary, { 5, 111 } },
    { &TfrmMainSelections::bbVisit, "bbVisit", "Ward Callers", "WardCallers.exe", "WARDCALLERS.EXE ",
        &TfrmMainSelections::xsWardCallersAccessLevel, nullptr, &TfrmMainSelections::bbVisitClick,
        ModulePicture::Callers, { 271, 17 } },
    { &TfrmMainSelections::bbMove, "bbMove", "Ward Transfer", "WardXfer.exe", "WARDXFER.EXE ",
        &TfrmMainSelections::xsWardXferAccessLevel, nullptr, &TfrmMainSelections::bbMoveClick,
        ModulePicture::Transfer, { 138, 15 } },
    { &TfrmMainSelections::bbMedical, "bbMedical", "Ward Clinic", "WardClinic.exe", "WARDCLINIC.EXE ",
        &TfrmMainSelections::xsWardClinicAccessLevel, nullptr, &TfrmMainSelections::bbMedicalClick,
        ModulePicture::Clinic, { 138, 111 } },
    { &TfrmMainSelections::bbCFG, "bbCFG", "Ward Setup", "WardSetup.exe", "WARDSETUP.EXE ",
        &TfrmMainSelections::xsWardSetupAccessLevel, nullptr, &TfrmMainSelections::bbCFGClick,
        ModulePicture::Setup, { 270, 111 } },
    { &TfrmMainSelections::bbIncident, "bbIncident", "Ward Events", "WardEvents.exe", "WARDEVENTS.EXE ",
        &TfrmMainSelections::xsWardEventsAccessLevel, nullptr, &TfrmMainSelections::bbIncidentClick,
        ModulePicture::Events, { 400, 15 } },
    { &TfrmMainSelections::bbSearch, "bbSearch", "Ward Finder", "WardFinder.exe", "WARDFINDER.EXE ",
        &TfrmMainSelections::xsWardFinderAccessLevel, nullptr, &TfrmMainSelections::bbSearchClick,
        ModulePicture::Finder, { 533, 17 } },
    { &TfrmMainSelections::bbAdminReports, "bbAdminReports", "Admin Reports", "WardOffice.exe",
        "WardOffice.EXE ", &TfrmMainSelections::xsWardOfficeAccessLevel, nullptr,
        &TfrmMainSelections::bbAdminReportsClick, ModulePicture::Office, { 401, 111 } },
    { &TfrmMainSelections::bbWardTracker, "bbWardTracker", "Ward Tracker", "WardTracker.exe",
        "WardTracker.EXE ", &TfrmMainSelections::xsWardTrackerAccessLEvel, "FA",
        &TfrmMainSelections::bbWardTrackerClick, ModulePicture::Tracker, { 533, 111 } },
} };

// The access levels fetched at login, in the order they are asked for.
struct TModuleLevel {
    const char* ModuleID;
    QString TfrmMainSelections::*Level;
};

const std::array<TModuleLevel, 11> ModuleLevels = { {
    { "WDINTAKE", &TfrmMainSelections::xsWardIntakeAccessLevel },
    { "WDXFER", &TfrmMainSelections::xsWardXferAccessLevel },
    { "WDCALLERS", &TfrmMainSelections::xsWardCallersAccessLevel },
    { "WDEVENTS", &TfrmMainSelections::xsWardEventsAccessLevel },
    { "WDFINDER", &TfrmMainSelections::xsWardFinderAccessLevel },
    { "WDDIARY", &TfrmMainSelections::xsWardDiaryAccessLevel },
    { "WDCLINIC", &TfrmMainSelections::xsWardClinicAccessLevel },
    { "WDGRADING", &TfrmMainSelections::xsWardGradingAccessLevel },
    { "WDSETUP", &TfrmMainSelections::xsWardSetupAccessLevel },
    { "WDOFFICE", &TfrmMainSelections::xsWardOfficeAccessLevel },
    { "WDTRACKER", &TfrmMainSelections::xsWardTrackerAccessLEvel },
} };

// Status panels that the program writes.
constexpr int UserNamePanel = 1;
constexpr int RunLocationPanel = 0;

QToolButton* makeModuleButton(QWidget* parent, const TModuleRow& row)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(row.Name));
    button->setText(QLatin1String(row.Caption));
    button->setGeometry(QRect(row.Place, QSize(127, 90)));
    button->setIcon(modulePicture(row.Picture));
    button->setIconSize(QSize(48, 48));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TfrmMainSelections::TfrmMainSelections(QObject* AOwner)
    : TVelMainThemeForm(AOwner)
    , FProgramFolder(platform::programFolder())
{
    CreateControls();
    OnCreate = toolkit::NotifyEvent(this, &TfrmMainSelections::FormCreate);
    OnShow = toolkit::NotifyEvent(this, &TfrmMainSelections::FormShow);
    OnCloseQuery = toolkit::CloseQueryEvent(this, &TfrmMainSelections::FormCloseQuery);
}

void TfrmMainSelections::CreateControls()
{
    setObjectName(QStringLiteral("frmMainSelections"));
    setWindowTitle(QStringLiteral("Wardline System Menu"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(667, 332);
    setFont(toolkit::designFont(QStringLiteral("Tahoma"), -11));
    QPalette face = palette();
    face.setColor(QPalette::Window, toolkit::toQColor(toolkit::clBtnFace));
    setPalette(face);
    setAutoFillBackground(true);

    RzBGColor = new toolkit::Background(this);
    RzBGColor->setObjectName(QStringLiteral("RzBGColor"));
    RzBGColor->setGeometry(0, 0, 667, 282);
    RzBGColor->setGradient(toolkit::Background::Gradient::DiagonalDown, 16225862, 7872522);
    RzBGColor->setFrameColor(toolkit::clBlack);
    // The module buttons: flat on the gradient, a light frame under the mouse; the captions stand
    // on the dark end of the gradient too. One sheet for all of them, read once.
    RzBGColor->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; background: transparent; border: 1px solid transparent; border-radius: "
        "4px; }"
        "QToolButton:hover { background: rgba(255, 255, 255, 40); border-color: rgba(255, 255, 255, 150); }"
        "QToolButton:pressed { background: rgba(0, 0, 0, 50); }"));
    for (const TModuleRow& row : ModuleRows) {
        QToolButton* button = makeModuleButton(RzBGColor, row);
        this->*row.Button = button;
        connect(button, &QToolButton::clicked, this, row.Click);
    }

    RzBGLogo = new toolkit::Background(RzBGColor);
    RzBGLogo->setObjectName(QStringLiteral("RzBGLogo"));
    RzBGLogo->setGeometry(0, 215, 667, 66);
    RzBGLogo->setColor(toolkit::clWhite);
    RzBGLogo->setPicture(menuLogo(56));

    using Bevel = toolkit::StatusBar::Bevel;
    using Style = toolkit::StatusBar::PanelStyle;
    stbWardlineTop = new toolkit::StatusBar(this);
    stbWardlineTop->setObjectName(QStringLiteral("stbWardlineTop"));
    stbWardlineTop->setGeometry(0, 282, 667, 25);
    stbWardlineTop->addPanel(
        QStringLiteral("Panel0"), Style::ComputerName, 150, Qt::AlignHCenter, Bevel::Raised);
    stbWardlineTop->addPanel(QStringLiteral("Panel1"), Style::Text, 400, Qt::AlignHCenter, Bevel::Raised);
    stbWardlineTop->addPanel(QStringLiteral("Panel3"), Style::Control, 70, Qt::AlignLeft, Bevel::None);
    bbLogIn_LogOut = new QPushButton(QStringLiteral("Log Out"), stbWardlineTop);
    bbLogIn_LogOut->setObjectName(QStringLiteral("bbLogIn_LogOut"));
    bbLogIn_LogOut->setGeometry(553, 3, 113, 21);
    connect(bbLogIn_LogOut, &QPushButton::clicked, this, &TfrmMainSelections::bbLogIn_LogOutClick);

    stbWardlineBottom = new toolkit::StatusBar(this);
    stbWardlineBottom->setObjectName(QStringLiteral("stbWardlineBottom"));
    stbWardlineBottom->setGeometry(0, 307, 667, 25);
    stbWardlineBottom->addPanel(QStringLiteral("Panel1"), Style::Text, 550, Qt::AlignLeft, Bevel::None);
    stbWardlineBottom->addPanel(
        QStringLiteral("Panel2"), Style::DateTime, 20, Qt::AlignHCenter, Bevel::Raised);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(5000);
    connect(&Timer1, &QTimer::timeout, this, &TfrmMainSelections::Timer1Timer);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Restore1 = PopupMenu1->addAction(QStringLiteral("Restore"));
    Restore1->setObjectName(QStringLiteral("Restore1"));
    connect(Restore1, &QAction::triggered, this, &TfrmMainSelections::Restore1Click);
    Close1 = PopupMenu1->addAction(QStringLiteral("Exit"));
    Close1->setObjectName(QStringLiteral("Close1"));
    connect(Close1, &QAction::triggered, this, &TfrmMainSelections::Close1Click);

    RzTrayIcon1 = new toolkit::TrayIcon(this);
    RzTrayIcon1->setObjectName(QStringLiteral("RzTrayIcon1"));
    RzTrayIcon1->setPopupMenu(PopupMenu1);
    RzTrayIcon1->OnRestoreApp = toolkit::NotifyEvent(this, &TfrmMainSelections::RzTrayIcon1RestoreApp);
}

void TfrmMainSelections::setProgramFolder(const QString& AFolder)
{
    FProgramFolder = AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

void TfrmMainSelections::FormCreate(QObject*)
{
    Timer1.stop();
    if (TfrmSplash* splash = frmSplash) {
        frmSplash = nullptr;
        delete splash;
    }
    xsWardlineUserName = AccessLogin(MenuLoginCaption, true).trimmed();
    if (!xsWardlineUserName.isEmpty()) {
        GetModulesAccessLevel(xsWardlineUserName);
        RzTrayIcon1->setHint(toolkit::Application::instance()->title());
        CheckExistingModules();
    } else {
        toolkit::Application::instance()->terminate();
    }
    Timer1.start();
}

void TfrmMainSelections::FormShow(QObject*)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ShowLoginStatus(false);
    stbWardlineBottom->setPanelText(
        RunLocationPanel, QStringLiteral("Run Location: [ ") + FProgramFolder + QStringLiteral(" ]"));
    Timer1.start();
}

void TfrmMainSelections::GetModulesAccessLevel(const QString& sUserName)
{
    for (const TModuleLevel& module : ModuleLevels)
        this->*module.Level
            = dtmAccess->GetAccessLevel(sUserName, SuiteID, QLatin1String(module.ModuleID), RunSection);
}

void TfrmMainSelections::CheckExistingModules()
{
    const platform::RealFileSystem files;
    for (const TModuleRow& row : ModuleRows) {
        const QString& level = this->*row.Level;
        const bool installed = files.fileExists(FProgramFolder + QLatin1String(row.TestedName));
        (this->*row.Button)->setVisible(installed && level != NoAccess && !level.isEmpty());
    }
}

void TfrmMainSelections::Timer1Timer()
{
    CheckExistingModules();
}

void TfrmMainSelections::ModuleButtonClick(QToolButton* AButton)
{
    for (const TModuleRow& row : ModuleRows) {
        if (this->*row.Button != AButton)
            continue;
        const QString level = row.PassedLevel ? QLatin1String(row.PassedLevel) : (this->*row.Level).trimmed();
        ExecuteModule(QLatin1String(row.LaunchName), xsWardlineUserName.trimmed(), level);
        return;
    }
}

void TfrmMainSelections::ExecuteModule(
    const QString& sModule, const QString& sUserName, const QString& sAccessLevel)
{
    RzTrayIcon1->MinimizeApp();
    // Quoted, a name with blanks or quotes reaches the module as one argument: it must never let
    // its holder choose the level the module reads next.
    ExecuteFile(FProgramFolder + sModule,
        platform::quoteArgument(sUserName) + QLatin1Char(' ') + sAccessLevel, FProgramFolder, 5);
}

std::uintptr_t TfrmMainSelections::ExecuteFile(
    const QString& FileName, const QString& Params, const QString& DefaultDir, int)
{
    return static_cast<std::uintptr_t>(platform::shellOpen(FileName, Params, DefaultDir));
}

void TfrmMainSelections::bbLogIn_LogOutClick()
{
    if (bbLogIn_LogOut->text() == QLatin1String("Log Out")) {
        Timer1.stop();
        xsWardlineUserName.clear();
        for (const TModuleLevel& module : ModuleLevels)
            (this->*module.Level).clear();
        for (const TModuleRow& row : ModuleRows)
            (this->*row.Button)->setVisible(false);
        ShowLoginStatus(true);
        return;
    }
    xsWardlineUserName = AccessLogin(MenuLoginCaption, true).trimmed();
    if (xsWardlineUserName.isEmpty())
        return;
    GetModulesAccessLevel(xsWardlineUserName);
    CheckExistingModules();
    ShowLoginStatus(false);
    Timer1.start();
}

void TfrmMainSelections::ShowLoginStatus(bool ALoggedOut)
{
    if (ALoggedOut) {
        stbWardlineTop->setPanelText(UserNamePanel, QStringLiteral("Apps User Name: [ Logged Out ]"));
        bbLogIn_LogOut->setText(QStringLiteral("Log In"));
    } else {
        stbWardlineTop->setPanelText(
            UserNamePanel, QStringLiteral("Apps User Name: [ ") + xsWardlineUserName + QStringLiteral(" ]"));
        bbLogIn_LogOut->setText(QStringLiteral("Log Out"));
    }
}

void TfrmMainSelections::FormCloseQuery(QObject*, bool& CanClose)
{
    CanClose = MakeADecision(QStringLiteral("Do you want to close or hide the menu?"),
        QStringLiteral(
            "If you choose to hide the Wardline icon, it will be placed on the bottom right corner "
            "of your taskbar.  NOTE: Some Windows 95 and 98 computers will not show the icon on "
            "the tray, but the menu is there."),
        QStringLiteral("Close"), QStringLiteral("Hide"));
    if (!CanClose)
        toolkit::Application::instance()->minimize();
}

void TfrmMainSelections::Close1Click()
{
    close();
}

void TfrmMainSelections::Restore1Click()
{
    RzTrayIcon1->RestoreApp();
}

void TfrmMainSelections::RzTrayIcon1RestoreApp(QObject*)
{
    show();
    toolkit::Application::instance()->restore();
    raise();
    activateWindow();
}

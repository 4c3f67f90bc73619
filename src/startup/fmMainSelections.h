// The menu window, the program's main window: it logs the user in, shows a button for every
// installed module the user may run, starts modules with the user's name and level, switches
// users from its status bar and hides into the notification area.
#pragma once

#include "toolkit/utThemeSupport.h"

#include <QString>
#include <QTimer>
#include <cstdint>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace toolkit {
class Background;
class StatusBar;
class TrayIcon;
} // namespace toolkit

class TfrmMainSelections : public TVelMainThemeForm {
    Q_OBJECT

public:
    explicit TfrmMainSelections(QObject* AOwner = nullptr);

    toolkit::Background* RzBGColor;
    QToolButton* bbBook;
    QToolButton* bbMove;
    QToolButton* bbVisit;
    QToolButton* bbIncident;
    QToolButton* bbSearch;
    QToolButton* bbLog;
    QToolButton* bbMedical;
    QToolButton* bbCFG;
    QToolButton* bbAdminReports;
    QToolButton* bbWardTracker;
    toolkit::Background* RzBGLogo;
    toolkit::StatusBar* stbWardlineTop;
    QPushButton* bbLogIn_LogOut;
    toolkit::StatusBar* stbWardlineBottom;
    QTimer Timer1;
    toolkit::TrayIcon* RzTrayIcon1;
    QMenu* PopupMenu1;
    QAction* Restore1;
    QAction* Close1;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void GetModulesAccessLevel(const QString& sUserName);
    void CheckExistingModules();
    void ExecuteModule(const QString& sModule, const QString& sUserName, const QString& sAccessLevel);
    // Starts a program file through the shell; the answer is the shell's (above 32: started).
    // Every program is shown normally, whatever ShowCmd asks.
    std::uintptr_t ExecuteFile(
        const QString& FileName, const QString& Params, const QString& DefaultDir, int ShowCmd);
    void Timer1Timer();
    void bbLogIn_LogOutClick();
    void bbBookClick() { ModuleButtonClick(bbBook); }
    void bbMoveClick() { ModuleButtonClick(bbMove); }
    void bbVisitClick() { ModuleButtonClick(bbVisit); }
    void bbMedicalClick() { ModuleButtonClick(bbMedical); }
    void bbLogClick() { ModuleButtonClick(bbLog); }
    void bbIncidentClick() { ModuleButtonClick(bbIncident); }
    void bbCFGClick() { ModuleButtonClick(bbCFG); }
    void bbSearchClick() { ModuleButtonClick(bbSearch); }
    void bbAdminReportsClick() { ModuleButtonClick(bbAdminReports); }
    void bbWardTrackerClick() { ModuleButtonClick(bbWardTracker); }
    void Close1Click();
    void Restore1Click();
    void RzTrayIcon1RestoreApp(QObject* Sender);

    // The folder the modules are looked for in and started from: the running program's own,
    // unless another installation is named (tools and tests).
    const QString& ProgramFolder() const { return FProgramFolder; }
    void setProgramFolder(const QString& AFolder);

    QString xsWardIntakeAccessLevel;
    QString xsWardEventsAccessLevel;
    QString xsWardClinicAccessLevel;
    QString xsWardlineUserName;
    QString xsWardXferAccessLevel;
    QString xsWardGradingAccessLevel;
    QString xsWardCallersAccessLevel;
    QString xsWardSetupAccessLevel;
    QString xsWardDiaryAccessLevel;
    QString xsWardOfficeAccessLevel;
    QString xsWardFinderAccessLevel;
    QString xsWardTrackerAccessLEvel;

private:
    void ShowLoginStatus(bool ALoggedOut);
    void ModuleButtonClick(QToolButton* AButton);
    void CreateControls();

    QString FProgramFolder;
};

extern TfrmMainSelections* frmMainSelections;

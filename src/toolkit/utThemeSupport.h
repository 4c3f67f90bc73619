// The base classes of every window: they give all windows the system's message font (kept
// between 8 and 9 points) with child fonts following, fix the calendars of date pickers and
// record-view dialogs, refresh the main menu on show, and let start-up windows own a taskbar
// button. They look at other components only through published properties and class names.
#pragma once

#include "toolkit/Event.h"
#include "toolkit/Form.h"

#include <QFont>
#include <QList>
#include <QPair>

// The record-view component's event after it creates a control for a field.
using TwwOnAfterCreateControlEvent = toolkit::Event<void(QObject* Form, QObject* curField, QWidget* Control)>;
Q_DECLARE_METATYPE(TwwOnAfterCreateControlEvent)

// Sets the font to the system's stock default GUI font.
void SetDefaultGuiFont(QFont& font);
// Sets the font to the system's message font, or the default GUI font when the system cannot say.
void GetSystemMessageFont(QFont& font);
// The original platform's "version 6 or later" test; this platform always has the later
// behaviour (every window may carry its own taskbar entry and title).
bool IsWindowsVistaOrLater();
// Gives a control of the themed class the file-browser look: hover tracking of its items.
void SetExplorerTheme(QWidget* control);

class TVelThemeForm : public toolkit::Form {
    Q_OBJECT

public:
    explicit TVelThemeForm(QObject* AOwner = nullptr);

    // Hooks record-view events and date pickers, themes the controls and applies the system
    // font, all before the form's own creation handler runs.
    void afterConstruction() override;

    virtual void ThemeChange(QObject* Sender);

protected:
    virtual void ApplyExplorerTheme(QWidget* AParent);
    virtual void PropagateFontChange(QObject* AParent, const QFont& AOldFont, const QFont& ANewFont);
    virtual void RefreshMenu(QObject* AMenu);
    virtual void HookAfterCreateControl(QObject* AComponent);
    virtual void ApplySystemFont();
    virtual void ApplyThemeToControls();
    virtual void FixCalendarColors(QObject* AObject);
    virtual void DoAfterCreateControl(QObject* AForm, QObject* curField, QWidget* Control);

    void doShow() override;
    void settingChange() override;

    // One entry per redirected record-view event: component name + ".OnAfterCreateControl" and
    // the handler it had.
    QList<QPair<QString, TwwOnAfterCreateControlEvent>> FOrigEventHandlers;

private:
    void RedirectAfterCreateControl(QObject* AComponent);
    void AdjustFontProp(
        QObject* AObject, const QString& APropName, const QFont& AOldFont, const QFont& ANewFont);
};

// Marks the application's main window.
class TVelMainThemeForm : public TVelThemeForm {
    Q_OBJECT
public:
    using TVelThemeForm::TVelThemeForm;
};

// Splash and login windows: they own a taskbar button while no main window is active, when the
// application's main-form-on-taskbar switch is on.
class TVelStartupForm : public TVelThemeForm {
    Q_OBJECT
public:
    using TVelThemeForm::TVelThemeForm;

protected:
    void createParams(toolkit::CreateParams& params) override;
};

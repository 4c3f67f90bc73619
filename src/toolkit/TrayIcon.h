// The application's icon in the notification area: it hides the minimised application into the
// icon (the windows leave the taskbar) and restores it from there, with a popup menu and a hint.
#pragma once

#include "toolkit/Event.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace toolkit {

class TrayIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool HideOnMinimize READ hideOnMinimize WRITE setHideOnMinimize)
    Q_PROPERTY(QString Hint READ hint WRITE setHint)
    Q_PROPERTY(toolkit::NotifyEvent OnRestoreApp MEMBER OnRestoreApp)

public:
    // The icon belongs to the window `owner` and is placed in the notification area at once; it
    // leaves it when the window is destroyed. Minimising that window minimises the application.
    explicit TrayIcon(QWidget* owner);

    bool hideOnMinimize() const { return hideOnMinimize_; }
    void setHideOnMinimize(bool on) { hideOnMinimize_ = on; }
    QString hint() const;
    void setHint(const QString& hint);
    void setIcon(const QIcon& icon);
    // Opened by a right click on the icon.
    void setPopupMenu(QMenu* menu);

    // False when there is no notification area to hold the icon: minimising then leaves the
    // application minimised on the taskbar.
    bool enabled() const;
    // True while the application's windows are hidden into the icon.
    bool appHidden() const { return !hidden_.isEmpty(); }

    // Minimises the application and, with HideOnMinimize, hides it into the icon.
    void MinimizeApp();
    // Restores the application, shows it and brings it to the front, then raises OnRestoreApp.
    // A double click on the icon does the same.
    void RestoreApp();

    NotifyEvent OnRestoreApp;

    // Replaces the question whether a notification area exists (tests on a platform without
    // one); an empty function asks the window system again.
    static void setNotificationAreaProbe(std::function<bool()> probe);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applicationMinimizing();
    void applicationRestoring();
    void hideWindows();
    void showWindows();
    void setVisibleQuietly(QWidget* window, bool visible);

    QWidget* owner_;
    QSystemTrayIcon* icon_;
    bool hideOnMinimize_ = true;
    bool minimizing_ = false;
    QWidget* quietWindow_ = nullptr;
    QList<QPointer<QWidget>> hidden_;
};

} // namespace toolkit

#include "toolkit/TrayIcon.h"

#include "toolkit/Application.h"
#include "toolkit/Form.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace toolkit {

namespace {

std::function<bool()>& notificationAreaProbe()
{
    static std::function<bool()> probe;
    return probe;
}

void clearMinimized(QWidget* window)
{
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

} // namespace

TrayIcon::TrayIcon(QWidget* owner)
    : QObject(owner)
    , owner_(owner)
    , icon_(new QSystemTrayIcon(this))
{
    owner_->installEventFilter(this);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            RestoreApp();
    });
    if (Application* application = Application::instance()) {
        connect(application, &Application::minimizing, this, &TrayIcon::applicationMinimizing);
        connect(application, &Application::restoring, this, &TrayIcon::applicationRestoring);
    }
    setIcon(QApplication::windowIcon());
}

QString TrayIcon::hint() const
{
    return icon_->toolTip();
}

void TrayIcon::setHint(const QString& hint)
{
    icon_->setToolTip(hint);
}

void TrayIcon::setIcon(const QIcon& icon)
{
    icon_->setIcon(icon);
    if (!icon.isNull())
        icon_->show();
}

void TrayIcon::setPopupMenu(QMenu* menu)
{
    icon_->setContextMenu(menu);
}

bool TrayIcon::enabled() const
{
    if (const auto& probe = notificationAreaProbe())
        return probe();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setNotificationAreaProbe(std::function<bool()> probe)
{
    notificationAreaProbe() = std::move(probe);
}

void TrayIcon::MinimizeApp()
{
    minimizing_ = true;
    if (Application* application = Application::instance()) {
        application->minimize();
    } else {
        owner_->window()->showMinimized();
        applicationMinimizing();
    }
    minimizing_ = false;
}

void TrayIcon::RestoreApp()
{
    Application* application = Application::instance();
    if (application) {
        application->restore();
    } else {
        applicationRestoring();
        owner_->window()->showNormal();
    }
    QWidget* front = application && application->mainForm() ? application->mainForm() : owner_->window();
    if (front->isVisible()) {
        front->raise();
        front->activateWindow();
    }
    OnRestoreApp(this);
}

void TrayIcon::applicationMinimizing()
{
    if (hideOnMinimize_ && enabled())
        hideWindows();
}

void TrayIcon::applicationRestoring()
{
    showWindows();
}

void TrayIcon::hideWindows()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!qobject_cast<Form*>(window) || !window->isVisible())
            continue;
        // Out of the minimised state while still shown: the window system maps a window again
        // whenever its minimised state ends, hidden or not.
        clearMinimized(window);
        setVisibleQuietly(window, false);
        hidden_ << window;
    }
}

void TrayIcon::showWindows()
{
    const QList<QPointer<QWidget>> windows = std::exchange(hidden_, {});
    for (const QPointer<QWidget>& window : windows) {
        if (window)
            setVisibleQuietly(window, true);
    }
}

// Hiding into the icon is not a change of the window's own visibility: its show and hide
// handlers do not run, as they do not when the system hides the windows of a minimised program.
void TrayIcon::setVisibleQuietly(QWidget* window, bool visible)
{
    const bool ownFilter = window != owner_;
    if (ownFilter)
        window->installEventFilter(this);
    quietWindow_ = window;
    window->setVisible(visible);
    quietWindow_ = nullptr;
    if (ownFilter)
        window->removeEventFilter(this);
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == quietWindow_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        return true;
    // Minimising the window from its title bar minimises the whole application, after the
    // window system has finished with the window.
    if (watched == owner_ && event->type() == QEvent::WindowStateChange && !minimizing_
        && owner_->isMinimized()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (owner_->isMinimized() && !appHidden())
                    MinimizeApp();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace toolkit

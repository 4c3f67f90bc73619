#include "toolkit/TrayIcon.h"

#include "QtPrinters.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window that records its show and hide handlers.
class WatchedForm : public toolkit::Form {
public:
    explicit WatchedForm(QObject* owner)
        : Form(owner)
    {
        OnShow = toolkit::NotifyEvent(this, [this](QObject*) { events << "show"; });
        OnHide = toolkit::NotifyEvent(this, [this](QObject*) { events << "hide"; });
        resize(200, 100);
    }
    QStringList events;
};

class TrayIconTest : public ::testing::Test {
protected:
    TrayIconTest()
    {
        application.initialize();
        application.createForm(main);
        tray = new toolkit::TrayIcon(main);
        tray->OnRestoreApp = toolkit::NotifyEvent(main, [this](QObject* sender) { restored << sender; });
        setNotificationArea(true);
        main->show();
        main->events.clear();
    }
    ~TrayIconTest() override { toolkit::TrayIcon::setNotificationAreaProbe({}); }

    void setNotificationArea(bool present)
    {
        toolkit::TrayIcon::setNotificationAreaProbe([present] { return present; });
    }

    toolkit::Application application;
    WatchedForm* main = nullptr;
    toolkit::TrayIcon* tray = nullptr;
    QList<QObject*> restored;
};

TEST_F(TrayIconTest, MinimizeHidesEveryWindowIntoTheIconAndRestoreBringsThemBack)
{
    WatchedForm second(&application);
    second.show();
    second.events.clear();

    tray->MinimizeApp();
    EXPECT_TRUE(application.minimized());
    EXPECT_TRUE(tray->appHidden());
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(second.isVisible());

    tray->RestoreApp();
    EXPECT_FALSE(application.minimized());
    EXPECT_FALSE(tray->appHidden());
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(restored, QList<QObject*>({ tray }));
    // Going into the icon and back is no change of the windows' own visibility.
    EXPECT_EQ(main->events, QStringList());
    EXPECT_EQ(second.events, QStringList());
}

TEST_F(TrayIconTest, WithoutANotificationAreaOrWithoutHideOnMinimizeTheApplicationStaysOnTheTaskbar)
{
    for (const bool present : { false, true }) {
        SCOPED_TRACE(present ? "HideOnMinimize off" : "no notification area");
        setNotificationArea(present);
        tray->setHideOnMinimize(present ? false : true);
        EXPECT_EQ(tray->enabled(), present);

        tray->MinimizeApp();
        EXPECT_TRUE(application.minimized());
        EXPECT_FALSE(tray->appHidden());
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(main->isMinimized());

        tray->RestoreApp();
        EXPECT_FALSE(main->isMinimized());
        EXPECT_TRUE(main->isVisible());
    }
    EXPECT_EQ(restored.size(), 2);
}

TEST_F(TrayIconTest, MinimisingTheWindowItselfHidesTheApplicationIntoTheIcon)
{
    main->showMinimized();
    QTRY_VERIFY(tray->appHidden());
    EXPECT_TRUE(application.minimized());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(main->events, QStringList());
}

TEST_F(TrayIconTest, MinimisingAgainWhileHiddenKeepsTheWindowsHidden)
{
    tray->MinimizeApp();
    application.minimize();
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(tray->appHidden());

    application.restore();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isMinimized());
    EXPECT_EQ(main->events, QStringList());
}

TEST_F(TrayIconTest, DoubleClickRestoresAndTheMenuAndHintBelongToTheIcon)
{
    QMenu menu;
    tray->setPopupMenu(&menu);
    tray->setHint("Wardline Suite");
    auto* icon = tray->findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->contextMenu(), &menu);
    EXPECT_EQ(icon->toolTip(), "Wardline Suite");
    EXPECT_EQ(tray->hint(), "Wardline Suite");

    tray->MinimizeApp();
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(tray->appHidden());
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(tray->appHidden());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(restored.size(), 1);
}

} // namespace

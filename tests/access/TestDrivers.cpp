#include "TestDrivers.h"

#include "ModalDriver.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

ModalScript::ModalScript()
{
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

ModalScript::~ModalScript()
{
    EXPECT_TRUE(steps_.isEmpty()) << steps_.size() << " windows never came, the first "
                                  << steps_.first().windowName.toStdString();
    EXPECT_TRUE(unexpected_.isEmpty())
        << "out of turn: " << unexpected_.join(QStringLiteral(", ")).toStdString();
}

ModalScript& ModalScript::then(const QString& windowName, Action action)
{
    steps_.append({ windowName, std::move(action) });
    return *this;
}

namespace {

// Long enough for any step on a loaded machine; a window still open then was left by a step.
constexpr qint64 leftOpenLimitMs = 20000;

qint64 now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

void ModalScript::poll()
{
    for (const Handled& handled : std::as_const(handled_)) {
        if (handled.window && handled.window->isVisible() && now() - handled.since > leftOpenLimitMs) {
            unexpected_ << handled.window->objectName() + QStringLiteral(" left open");
            handled.window->close();
        }
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const auto isHandled = std::any_of(handled_.cbegin(), handled_.cend(),
            [window](const Handled& handled) { return handled.window == window; });
        if (!window->isVisible() || window->objectName().isEmpty() || isHandled)
            continue;
        // Only windows that wait for an answer: a modal one, or the active one.
        if (!window->isModal() && QApplication::activeModalWidget() != window)
            continue;
        handled_.append({ window, now() });
        if (!steps_.isEmpty() && steps_.first().windowName == window->objectName()) {
            const Step step = steps_.takeFirst();
            seen_ << window->objectName();
            // As for a person, the window that opened is the active one.
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
            step.action(window);
        } else {
            unexpected_ << window->objectName();
            window->close();
        }
        return;
    }
}

ModalScript::Action typeLogin(const QString& userName, const QString& password, bool requestChange)
{
    return [=](QWidget* window) {
        ModalDriver::type(window, userName);
        ModalDriver::press(window, Qt::Key_Return);
        ModalDriver::type(window, password);
        if (requestChange) {
            ModalDriver::press(window, Qt::Key_Tab);
            ModalDriver::press(window, Qt::Key_Space);
        }
        ModalDriver::press(window, Qt::Key_Return);
    };
}

ModalScript::Action cancelWindow()
{
    return [](QWidget* window) { ModalDriver::press(window, Qt::Key_Escape); };
}

ModalScript::Action typeNewPassword(const QString& password)
{
    return [=](QWidget* window) {
        ModalDriver::type(window, password);
        ModalDriver::press(window, Qt::Key_Return);
        ModalDriver::type(window, password);
        ModalDriver::press(window, Qt::Key_Return);
    };
}

NotificationRecorder::NotificationRecorder()
{
    // Failures the handler passes on are then printed, not shown in a window.
    qputenv("WARDLINE_CRASH_DIALOG", "discard");
    id_ = crash::reporter().addNotifyHandler(
        [this](crash::Failure& failure, bool& handle, bool& callNextHandler) {
            messages_ << failure.message;
            handle = false;
            callNextHandler = false;
        });
}

NotificationRecorder::~NotificationRecorder()
{
    crash::reporter().removeHandler(id_);
}

#include "TestDrivers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

ModalScript::ModalScript()
{
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

ModalScript& ModalScript::then(const QString& windowName, Action action)
{
    steps_.append({ windowName, std::move(action) });
    return *this;
}

void ModalScript::poll()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->objectName().isEmpty() || handled_.contains(window))
            continue;
        // Only windows that wait for an answer: a modal one, or the active one.
        if (!window->isModal() && QApplication::activeModalWidget() != window)
            continue;
        handled_.append(window);
        if (!steps_.isEmpty() && steps_.first().windowName == window->objectName()) {
            const Step step = steps_.takeFirst();
            seen_ << window->objectName();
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
        auto* name = window->findChild<QLineEdit*>(QStringLiteral("edtUserName"));
        auto* secret = window->findChild<QLineEdit*>(QStringLiteral("edtPassword"));
        QTest::keyClicks(name, userName);
        QTest::keyClick(name, Qt::Key_Return);
        QTest::keyClicks(secret, password);
        if (requestChange)
            window->findChild<QCheckBox*>(QStringLiteral("ckRequestChangePassword"))->setChecked(true);
        QTest::keyClick(secret, Qt::Key_Return);
    };
}

ModalScript::Action cancelWindow()
{
    return [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); };
}

ModalScript::Action typeNewPassword(const QString& password)
{
    return [=](QWidget* window) {
        QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("edtNewPassword")), password);
        auto* confirm = window->findChild<QLineEdit*>(QStringLiteral("edtConfirmNewPassword"));
        QTest::keyClicks(confirm, password);
        QTest::keyClick(confirm, Qt::Key_Return);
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

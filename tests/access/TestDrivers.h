// Test stand-ins for a person: a script that answers the modal windows as they appear, and a
// recorder of the failures handed to the crash reporter's standard notification.
#pragma once

#include "crash/CrashReporter.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Each step waits for a modal window of the given object name and then acts on it as a person at
// the keyboard would: keys go to the control that has the focus. A window of another name, one
// that appears when no step is left, and one that a step leaves open for long are recorded and
// closed, so that a test never hangs in a modal loop.
class ModalScript : public QObject {
public:
    using Action = std::function<void(QWidget* window)>;

    ModalScript();
    // Fails the test when steps are left or windows came out of turn.
    ~ModalScript() override;
    ModalScript& then(const QString& windowName, Action action);

    // Windows answered, by object name, in the order they came.
    const QStringList& seen() const { return seen_; }
    // Windows that came out of turn.
    const QStringList& unexpected() const { return unexpected_; }
    bool finished() const { return steps_.isEmpty(); }

private:
    void poll();

    struct Step {
        QString windowName;
        Action action;
    };
    struct Handled {
        QPointer<QWidget> window;
        qint64 since;
    };
    QList<Step> steps_;
    QList<Handled> handled_;
    QStringList seen_;
    QStringList unexpected_;
    QTimer timer_;
};

// The login dialog: the user name, Enter (which moves to the password), the password, then Enter
// (which logs in), or Tab, Space and Enter on the change-password box.
ModalScript::Action typeLogin(const QString& userName, const QString& password, bool requestChange = false);
ModalScript::Action cancelWindow();
// The change-password dialog: the new password, Enter (which moves on), the confirmation, Enter
// (which is OK).
ModalScript::Action typeNewPassword(const QString& password);

class NotificationRecorder {
public:
    NotificationRecorder();
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    const QStringList& messages() const { return messages_; }

private:
    crash::HandlerId id_;
    QStringList messages_;
};

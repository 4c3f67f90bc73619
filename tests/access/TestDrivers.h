// Test stand-ins for a person: a script that answers the modal windows as they appear, and a
// recorder of the failures handed to the crash reporter's standard notification.
#pragma once

#include "crash/CrashReporter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Each step waits for a visible window of the given object name and then acts on it (types keys,
// presses buttons). A window of another name, or one that appears when no step is left, is
// recorded and closed, so that a test never hangs in a modal loop it did not expect.
class ModalScript : public QObject {
public:
    using Action = std::function<void(QWidget* window)>;

    ModalScript();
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
    QList<Step> steps_;
    QList<QPointer<QWidget>> handled_;
    QStringList seen_;
    QStringList unexpected_;
    QTimer timer_;
};

// Typing into the login dialog: the user name, Enter (which moves on), the password, optionally
// ticking the change box, then Enter in the password field (which logs in).
ModalScript::Action typeLogin(const QString& userName, const QString& password, bool requestChange = false);
ModalScript::Action cancelWindow();
// The change-password dialog: the new password twice, Enter in the confirmation (which is OK).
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

// Drives modal windows in tests: steps queued here run inside each modal window's own nested
// loop once it is shown, so the code under test opens its dialogs as it does for a person.
// A window the steps leave open is closed after a time limit and the test fails, so a broken
// case never hangs the run.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

class ModalDriver : public QObject {
public:
    using Steps = std::function<void(QWidget* window)>;

    ModalDriver();
    // Fails the test when queued steps never ran.
    ~ModalDriver() override;

    // The steps for the next modal window that opens, in the order queued.
    ModalDriver& then(Steps steps);
    int pending() const { return static_cast<int>(steps_.size()); }

    // Keys and text go to the window's focused control, as the keyboard sends them.
    static void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void type(QWidget* window, const QString& text);
    // The window's focused control, or null, and its name (empty for none).
    static QWidget* focused(QWidget* window);
    static QString focusName(QWidget* window);
    // The window's control of that name; the test fails when there is none.
    template <typename T = QWidget> static T* control(QWidget* window, const char* name)
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no control " << name;
        return found;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(QWidget* window, const Steps& steps);

    QQueue<Steps> steps_;
};

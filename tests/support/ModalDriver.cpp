#include "ModalDriver.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>

namespace {

// Long enough for any step on a loaded machine, short enough that a stuck case ends the run soon.
constexpr int stuckWindowLimitMs = 30000;

} // namespace

ModalDriver::ModalDriver()
{
    qApp->installEventFilter(this);
}

ModalDriver::~ModalDriver()
{
    EXPECT_EQ(pending(), 0) << "steps queued for a modal window that never opened";
}

ModalDriver& ModalDriver::then(Steps steps)
{
    steps_.enqueue(std::move(steps));
    return *this;
}

bool ModalDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || steps_.isEmpty())
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow() || !window->isModal())
        return false;
    // The show completes and the nested loop starts before the steps run.
    QTimer::singleShot(0, window, [this, window, steps = steps_.dequeue()] { run(window, steps); });
    return false;
}

void ModalDriver::run(QWidget* window, const Steps& steps)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << "the modal window did not become active";
    QPointer<QWidget> guarded(window);
    QTimer::singleShot(stuckWindowLimitMs, window, [guarded] {
        if (!guarded || !guarded->isVisible())
            return;
        ADD_FAILURE() << "modal window " << guarded->objectName().toStdString() << " left open";
        guarded->close();
    });
    steps(window);
}

void ModalDriver::press(QWidget* window, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = focused(window);
    QTest::keyClick(target ? target : window, static_cast<Qt::Key>(key), modifiers);
}

void ModalDriver::type(QWidget* window, const QString& text)
{
    QWidget* target = focused(window);
    QTest::keyClicks(target ? target : window, text);
}

QWidget* ModalDriver::focused(QWidget* window)
{
    return window->focusWidget();
}

QString ModalDriver::focusName(QWidget* window)
{
    const QWidget* widget = focused(window);
    return widget ? widget->objectName() : QString();
}

// A program for the test of the unhandled-error hook: failures thrown from a timer, from a
// widget's event handler and from inside a nested message loop must each reach the application's
// handler, and the program must go on to its normal end.
#include "platform/Exception.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>

namespace {

class ThrowingForm : public toolkit::Form {
public:
    using Form::Form;

protected:
    void keyPressEvent(QKeyEvent*) override { throw Exception(QStringLiteral("from a key handler")); }
};

} // namespace

int main(int argc, char** argv)
{
    toolkit::GuardedApplication qt(argc, argv);
    toolkit::Application application;
    application.initialize();
    application.setOnException([](std::exception_ptr failure) {
        std::printf("reported: %s\n", qPrintable(messageOf(failure)));
        std::fflush(stdout);
    });

    ThrowingForm form(&application);
    QTimer::singleShot(0, [] { throw Exception(QStringLiteral("from a timer")); });
    QTimer::singleShot(10, [&form] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&form, &press);
    });
    QTimer::singleShot(20, [] {
        QEventLoop nested;
        QTimer::singleShot(0, [] { throw std::runtime_error("from a nested loop"); });
        QTimer::singleShot(10, &nested, &QEventLoop::quit);
        nested.exec();
    });
    QTimer::singleShot(60, &application, &toolkit::Application::terminate);
    QEventLoop loop;
    QObject::connect(&application, &toolkit::Application::terminating, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("ended normally\n");
    return 0;
}

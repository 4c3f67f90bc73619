#include "crash/CrashReporter.h"

#include "platform/Exception.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace crash {

void standardNotify(std::exception_ptr failure)
{
    const QString message = messageOf(failure);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace crash

// The demo module: a stand-in for one of the suite's module programs. It records its start in
// launches.log of its working folder and shows which module it is and what it received.
//
// WARDLINE_DEMO_MODULE_SECONDS=N closes the window after N seconds (0: at once, without a window),
// so that tests and benchmarks leave no module running.
#include "LaunchRecord.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

QLabel* valueLabel(const QString& text)
{
    auto* label = new QLabel(text.isEmpty() ? QStringLiteral("(none)") : text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setObjectName(QStringLiteral("value"));
    return label;
}

} // namespace

int main(int argc, char** argv)
{
    // Taken before Qt sees them: Qt would take options such as "-style" for itself, and a module
    // receives every argument as given.
    const QString fileName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString folder = QDir::currentPath();
    const bool recorded = demo::appendLaunch(folder, fileName, arguments);
    if (!recorded)
        std::fprintf(
            stderr, "%s: cannot write launches.log in %s\n", qPrintable(fileName), qPrintable(folder));

    bool secondsGiven = false;
    const int seconds = qEnvironmentVariableIntValue("WARDLINE_DEMO_MODULE_SECONDS", &secondsGiven);
    if (secondsGiven && seconds <= 0)
        return recorded ? 0 : 1;

    QApplication application(argc, argv);
    const QString title = demo::moduleTitle(fileName);

    QWidget window;
    window.setObjectName(QStringLiteral("DemoModule"));
    window.setWindowTitle(title + QStringLiteral(" (demo module)"));
    auto* layout = new QVBoxLayout(&window);
    auto* heading = new QLabel(title);
    QFont headingFont = heading->font();
    headingFont.setPointSize(headingFont.pointSize() + 8);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto* details = new QFormLayout;
    details->addRow(QStringLiteral("Started as:"), valueLabel(fileName));
    details->addRow(QStringLiteral("User name:"), valueLabel(arguments.value(0)));
    details->addRow(QStringLiteral("Access level:"), valueLabel(arguments.value(1)));
    if (arguments.size() > 2)
        details->addRow(
            QStringLiteral("Further arguments:"), valueLabel(arguments.mid(2).join(QLatin1Char(' '))));
    details->addRow(QStringLiteral("Working folder:"), valueLabel(folder));
    layout->addLayout(details);

    auto* note = new QLabel(recorded ? QStringLiteral("This start was added to launches.log.")
                                     : QStringLiteral("launches.log could not be written."));
    layout->addWidget(note);
    auto* close = new QPushButton(QStringLiteral("Close"));
    QObject::connect(close, &QPushButton::clicked, &window, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);

    if (secondsGiven)
        QTimer::singleShot(seconds * 1000, &window, &QWidget::close);
    window.show();
    return application.exec();
}

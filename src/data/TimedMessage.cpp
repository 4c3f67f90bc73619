#include "data/TimedMessage.h"

#include "platform/SystemInfo.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <memory>

namespace {

constexpr int WindowWidth = 450;
constexpr int WindowHeight = 185;
constexpr int LabelMargin = 10;
constexpr int ExtraHeight = 22;

struct Heights {
    int label;
    int window;
};

Heights layout(int lineHeight, int textWidth, int clientWidth)
{
    const int lines = textWidth <= clientWidth ? 3 : textWidth / clientWidth + 3;
    const int label = lines * lineHeight;
    return { label, label + 4 * lineHeight + ExtraHeight };
}

} // namespace

void ShowTimedMessage(const QString& ACaption, const QString& AMessage, int ASeconds)
{
    // No system menu, so no close box; a fixed size, so no resizing.
    const auto window = std::make_unique<QWidget>(
        nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    window->setWindowTitle(ACaption);
    window->resize(WindowWidth, WindowHeight);

    const QFontMetrics metrics(window->font());
    const int clientWidth = window->width();
    const Heights heights = layout(
        metrics.size(0, QStringLiteral("A")).height(), metrics.horizontalAdvance(AMessage), clientWidth);
    window->setFixedSize(clientWidth, heights.window);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->geometry();
        frame.moveCenter(screen->geometry().center());
        window->move(frame.topLeft());
    }

    auto* label = new QLabel(AMessage, window.get());
    label->setWordWrap(true);
    label->setGeometry(LabelMargin, LabelMargin, clientWidth - 2 * LabelMargin, heights.label);

    window->show();
    // Paint at once, without running the event loop: nothing else happens until the time is up.
    window->repaint();
    platform::sleepMilliseconds(ASeconds * 1000);
    window->close();
}

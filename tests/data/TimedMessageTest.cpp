// The timed message as a real window on the offscreen platform: its geometry is caught the moment
// it is shown, since the call itself blocks until the window is gone.
#include "data/TimedMessage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct Shown {
    QRect geometry;
    Qt::WindowFlags flags;
    QSize minimumSize;
    QSize maximumSize;
    QFont font;
    QRect labelGeometry;
    QString labelText;
    bool wordWrap = false;
};

// Notes the first window with the caption when it is shown.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(QString caption)
        : caption_(std::move(caption))
    {
        qApp->installEventFilter(this);
    }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }

    std::optional<Shown> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Show || !window || !window->isWindow()
            || window->windowTitle() != caption_ || shown)
            return false;
        Shown seen { window->geometry(), window->windowFlags(), window->minimumSize(), window->maximumSize(),
            window->font(), {}, {}, false };
        if (const auto* label = window->findChild<QLabel*>()) {
            seen.labelGeometry = label->geometry();
            seen.labelText = label->text();
            seen.wordWrap = label->wordWrap();
        }
        shown = seen;
        return false;
    }

private:
    QString caption_;
};

bool anyWindowTitled(const QString& caption)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(
        windows.begin(), windows.end(), [&](const QWidget* w) { return w->windowTitle() == caption; });
}

TEST(TimedMessageTest, TheWindowGrowsOneLineForEachWholeWidthTheMessageCovers)
{
    const QString caption = QStringLiteral("Invalid Login Attempt");
    const QString sentence = QStringLiteral("The user name or password is incorrect. ");
    QSet<int> lineCounts;
    for (const int repeats : { 1, 3, 6, 12, 25 }) {
        SCOPED_TRACE(repeats);
        const QString message = sentence.repeated(repeats).trimmed();
        ShowWatcher watcher(caption);
        ShowTimedMessage(caption, message, 0);
        ASSERT_TRUE(watcher.shown);
        const Shown& shown = *watcher.shown;

        const QFontMetrics metrics(shown.font);
        const int lineHeight = metrics.size(0, QStringLiteral("A")).height();
        const int width = metrics.horizontalAdvance(message);
        const int lines = width <= 450 ? 3 : width / 450 + 3;
        lineCounts.insert(lines);
        EXPECT_EQ(shown.geometry.width(), 450);
        EXPECT_EQ(shown.geometry.height(), lines * lineHeight + 4 * lineHeight + 22);
        EXPECT_EQ(shown.minimumSize, shown.maximumSize);
        EXPECT_EQ(shown.labelGeometry, QRect(10, 10, 430, lines * lineHeight));
        EXPECT_EQ(shown.labelText, message);
        EXPECT_TRUE(shown.wordWrap);

        const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
        EXPECT_LE((shown.geometry.center() - screenCentre).manhattanLength(), 2);
        EXPECT_TRUE(shown.flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(shown.flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(shown.flags.testFlag(Qt::WindowSystemMenuHint));
        EXPECT_FALSE(anyWindowTitled(caption));
    }
    EXPECT_GE(lineCounts.size(), 4); // the messages cover the one-line case and several wider ones
}

TEST(TimedMessageTest, TheCallBlocksForTheGivenSecondsAndLeavesNoWindow)
{
    const QString caption = QStringLiteral("Timed");
    ShowWatcher watcher(caption);
    QElapsedTimer elapsed;
    elapsed.start();
    ShowTimedMessage(caption, QStringLiteral("One second."), 1);
    EXPECT_GE(elapsed.elapsed(), 1000);
    EXPECT_TRUE(watcher.shown);
    EXPECT_FALSE(anyWindowTitled(caption));
}

} // namespace

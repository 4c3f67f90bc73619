#include "toolkit/ProgressBar.h"

#include <QPainter>
#include <algorithm>

namespace toolkit {

ProgressBar::ProgressBar(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ProgressBar::setPosition(int position)
{
    if (position == position_)
        return;
    position_ = position;
    update();
    emit positionChanged(position);
}

void ProgressBar::setMaximum(int maximum)
{
    maximum_ = std::max(1, maximum);
    update();
}

void ProgressBar::setBarColor(const QColor& color)
{
    barColor_ = color;
    update();
}

void ProgressBar::setTextColor(const QColor& color)
{
    textColor_ = color;
    update();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int shown = std::clamp(position_, 0, maximum_);
    const int filled = static_cast<int>(static_cast<qint64>(width()) * shown / maximum_);
    painter.fillRect(QRect(0, 0, filled, height()), barColor_);
    const QString text = QStringLiteral("%1%").arg(shown * 100 / maximum_);
    // The text shows in the text colour over the bar and in the bar colour beside it.
    painter.setPen(barColor_);
    painter.drawText(rect(), Qt::AlignCenter, text);
    painter.setClipRect(QRect(0, 0, filled, height()));
    painter.setPen(textColor_);
    painter.drawText(rect(), Qt::AlignCenter, text);
}

} // namespace toolkit

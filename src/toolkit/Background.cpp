#include "toolkit/Background.h"

#include <QLinearGradient>
#include <QPainter>

namespace toolkit {

Background::Background(QWidget* parent)
    : QWidget(parent)
{
}

void Background::setGradient(Gradient gradient, TColor start, TColor stop)
{
    gradient_ = gradient;
    start_ = start;
    stop_ = stop;
    update();
}

void Background::setColor(TColor color)
{
    setGradient(Gradient::None, color, color);
}

void Background::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

void Background::setFrameColor(TColor color)
{
    framed_ = true;
    frameColor_ = color;
    update();
}

void Background::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    if (gradient_ == Gradient::DiagonalDown) {
        QLinearGradient fill(area.topLeft(), area.bottomRight());
        fill.setColorAt(0, toQColor(start_));
        fill.setColorAt(1, toQColor(stop_));
        painter.fillRect(area, fill);
    } else {
        painter.fillRect(area, toQColor(start_));
    }
    if (!picture_.isNull()) {
        const QSizeF size = picture_.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), picture_);
    }
    if (framed_) {
        painter.setPen(toQColor(frameColor_));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace toolkit

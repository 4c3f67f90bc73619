#include "startup/SplashArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor brandBlue(0x2F, 0x60, 0xBB);
const QColor deepBlue(0x1B, 0x36, 0x6E);

// A shield with three bars: the ward's gate.
QPainterPath shield(const QRectF& box)
{
    QPainterPath path;
    const qreal w = box.width();
    const qreal h = box.height();
    path.moveTo(box.left() + w / 2, box.top());
    path.lineTo(box.right(), box.top() + h * 0.15);
    path.cubicTo(box.right(), box.top() + h * 0.65, box.left() + w * 0.75, box.top() + h * 0.88,
        box.left() + w / 2, box.bottom());
    path.cubicTo(box.left() + w * 0.25, box.top() + h * 0.88, box.left(), box.top() + h * 0.65, box.left(),
        box.top() + h * 0.15);
    path.closeSubpath();
    return path;
}

void drawShield(QPainter& painter, const QRectF& box)
{
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, brandBlue);
    fill.setColorAt(1, deepBlue);
    painter.setPen(QPen(Qt::white, box.width() / 24));
    painter.setBrush(fill);
    painter.drawPath(shield(box));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 220));
    const qreal barWidth = box.width() / 12;
    for (int i = 1; i <= 3; ++i) {
        const qreal x = box.left() + box.width() * i / 4 - barWidth / 2;
        painter.drawRoundedRect(QRectF(x, box.top() + box.height() * 0.22, barWidth, box.height() * 0.5),
            barWidth / 3, barWidth / 3);
    }
}

} // namespace

QPixmap orvaneLogo(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));

    // A pale band across the lower part carries the emblem; the upper left stays white for
    // the headings drawn over the picture.
    QLinearGradient band(area.topLeft(), area.bottomLeft());
    band.setColorAt(0.0, Qt::white);
    band.setColorAt(0.55, QColor(0xE8, 0xEE, 0xF8));
    band.setColorAt(1.0, QColor(0xC9, 0xD6, 0xEE));
    painter.fillRect(area, band);
    painter.setPen(QPen(brandBlue, 2));
    painter.drawLine(QPointF(0, area.height() * 0.62), QPointF(area.width(), area.height() * 0.62));

    const qreal shieldHeight = area.height() * 0.72;
    drawShield(painter,
        QRectF(area.width() - shieldHeight * 0.85 - area.width() * 0.04, area.height() * 0.14,
            shieldHeight * 0.85, shieldHeight));

    QFont wordmark(QStringLiteral("Tahoma"));
    wordmark.setPixelSize(qRound(area.height() * 0.16));
    wordmark.setBold(true);
    wordmark.setLetterSpacing(QFont::PercentageSpacing, 110);
    painter.setFont(wordmark);
    painter.setPen(deepBlue);
    painter.drawText(
        QRectF(area.width() * 0.04, area.height() * 0.64, area.width() * 0.6, area.height() * 0.22),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("WARDLINE"));
    return pixmap;
}

QIcon wardlineIcon()
{
    // Drawn once: the splash, the application's windows and the menu's logo all show it while
    // the program starts.
    static const QIcon icon = [] {
        QIcon drawn;
        for (const int side : { 16, 32, 48 })
            drawn.addPixmap(wardlineEmblem(side));
        return drawn;
    }();
    return icon;
}

QPixmap wardlineEmblem(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawShield(painter, QRectF(side * 0.1, side * 0.04, side * 0.8, side * 0.92));
    painter.end();
    return pixmap;
}

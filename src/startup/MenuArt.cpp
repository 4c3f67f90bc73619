#include "startup/MenuArt.h"

#include "startup/SplashArt.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int TileSize = 48;

const QColor ink(0x1B, 0x36, 0x6E);
const QColor signalRed(0xC6, 0x28, 0x28);
const QColor paper(0xFB, 0xFB, 0xF7);

// A rounded tile in the picture's own colour; every symbol is drawn on one.
void drawTile(QPainter& painter, const QColor& color)
{
    QLinearGradient fill(0, 0, 0, TileSize);
    fill.setColorAt(0, color.lighter(135));
    fill.setColorAt(1, color);
    painter.setPen(QPen(color.darker(160), 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(2, 2, TileSize - 4, TileSize - 4), 9, 9);
}

void drawPerson(QPainter& painter, const QPointF& head, qreal scale)
{
    painter.drawEllipse(head, 5 * scale, 5 * scale);
    QPainterPath body;
    body.moveTo(head.x() - 9 * scale, head.y() + 16 * scale);
    body.quadTo(head.x(), head.y() + 2 * scale, head.x() + 9 * scale, head.y() + 16 * scale);
    body.closeSubpath();
    painter.drawPath(body);
}

void drawIntake(QPainter& painter)
{
    drawTile(painter, QColor(0x3D, 0x7E, 0xC9));
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(paper);
    painter.drawRoundedRect(QRectF(12, 9, 24, 31), 2, 2);
    painter.setBrush(QColor(0x9A, 0xA4, 0xB0));
    painter.drawRoundedRect(QRectF(18, 6, 12, 6), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    drawPerson(painter, QPointF(24, 19), 0.8);
    painter.setPen(QPen(ink, 1.5));
    painter.drawLine(QPointF(16, 35), QPointF(32, 35));
}

void drawTransfer(QPainter& painter)
{
    drawTile(painter, QColor(0x2E, 0x9E, 0x8F));
    painter.setPen(Qt::NoPen);
    painter.setBrush(paper);
    const auto arrow = [&painter](qreal y, bool right) {
        const qreal tip = right ? 39 : 9;
        const qreal back = right ? 9 : 39;
        const qreal neck = right ? 29 : 19;
        QPainterPath path;
        path.moveTo(back, y - 3);
        path.lineTo(neck, y - 3);
        path.lineTo(neck, y - 8);
        path.lineTo(tip, y);
        path.lineTo(neck, y + 8);
        path.lineTo(neck, y + 3);
        path.lineTo(back, y + 3);
        path.closeSubpath();
        painter.drawPath(path);
    };
    arrow(16, true);
    arrow(32, false);
}

void drawCallers(QPainter& painter)
{
    drawTile(painter, QColor(0x7A, 0x5C, 0xB8));
    QPainterPath handset;
    handset.moveTo(13, 17);
    handset.cubicTo(13, 30, 20, 37, 33, 37);
    handset.lineTo(36, 31);
    handset.lineTo(30, 27);
    handset.lineTo(27, 30);
    handset.cubicTo(23, 29, 20, 26, 19, 22);
    handset.lineTo(22, 19);
    handset.lineTo(18, 12);
    handset.closeSubpath();
    painter.setPen(QPen(ink, 1.2));
    painter.setBrush(paper);
    painter.drawPath(handset);
    painter.setPen(QPen(paper, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(26, 9, 14, 14), 0, 90 * 16);
    painter.drawArc(QRectF(22, 5, 22, 22), 0, 90 * 16);
}

void drawClinic(QPainter& painter)
{
    drawTile(painter, QColor(0xD8, 0xDE, 0xE6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(signalRed);
    painter.drawRect(QRectF(19, 9, 10, 30));
    painter.drawRect(QRectF(9, 19, 30, 10));
}

void drawDiary(QPainter& painter)
{
    drawTile(painter, QColor(0x8D, 0x6E, 0x4C));
    painter.setPen(QPen(ink, 1.2));
    painter.setBrush(paper);
    QPainterPath left;
    left.moveTo(24, 14);
    left.quadTo(16, 10, 8, 12);
    left.lineTo(8, 36);
    left.quadTo(16, 34, 24, 38);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(24, 14);
    right.quadTo(32, 10, 40, 12);
    right.lineTo(40, 36);
    right.quadTo(32, 34, 24, 38);
    right.closeSubpath();
    painter.drawPath(left);
    painter.drawPath(right);
    painter.setPen(QPen(QColor(0x9A, 0xA4, 0xB0), 1));
    for (int line = 0; line < 4; ++line) {
        const qreal y = 19 + line * 4.5;
        painter.drawLine(QPointF(11, y), QPointF(21, y + 1));
        painter.drawLine(QPointF(27, y + 1), QPointF(37, y));
    }
}

void drawEvents(QPainter& painter)
{
    drawTile(painter, QColor(0xE0, 0x8A, 0x1E));
    QPainterPath triangle;
    triangle.moveTo(24, 8);
    triangle.lineTo(41, 38);
    triangle.lineTo(7, 38);
    triangle.closeSubpath();
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0xFF, 0xD5, 0x4F));
    painter.drawPath(triangle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRoundedRect(QRectF(22, 17, 4, 12), 2, 2);
    painter.drawEllipse(QPointF(24, 33.5), 2.2, 2.2);
}

void drawSetup(QPainter& painter)
{
    drawTile(painter, QColor(0x60, 0x6B, 0x78));
    QPainterPath gear;
    const QPointF centre(24, 24);
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal radius = i % 2 == 0 ? 16 : 12;
        const qreal from = (i - 0.5) * M_PI / teeth;
        const qreal to = (i + 0.5) * M_PI / teeth;
        const QPointF a = centre + QPointF(radius * qCos(from), radius * qSin(from));
        const QPointF b = centre + QPointF(radius * qCos(to), radius * qSin(to));
        if (i == 0)
            gear.moveTo(a);
        else
            gear.lineTo(a);
        gear.lineTo(b);
    }
    gear.closeSubpath();
    gear.addEllipse(centre, 5, 5);
    gear.setFillRule(Qt::OddEvenFill);
    painter.setPen(QPen(ink, 1.2));
    painter.setBrush(QColor(0xE3, 0xE7, 0xEC));
    painter.drawPath(gear);
}

void drawFinder(QPainter& painter)
{
    drawTile(painter, QColor(0x3A, 0x9A, 0xD9));
    painter.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(28, 28), QPointF(38, 38));
    painter.setPen(QPen(ink, 3));
    painter.setBrush(QColor(0xDD, 0xF0, 0xFF));
    painter.drawEllipse(QPointF(20, 20), 10, 10);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(14, 14, 12, 12), 100 * 16, 70 * 16);
}

void drawOffice(QPainter& painter)
{
    drawTile(painter, QColor(0x4C, 0x8C, 0x4A));
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(paper);
    painter.drawRect(QRectF(10, 8, 28, 32));
    painter.setPen(Qt::NoPen);
    const QColor bars[] = { QColor(0x3D, 0x7E, 0xC9), signalRed, QColor(0xE0, 0x8A, 0x1E) };
    const qreal heights[] = { 10, 18, 14 };
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(bars[i]);
        painter.drawRect(QRectF(14 + i * 7, 36 - heights[i], 5, heights[i]));
    }
    painter.setPen(QPen(ink, 1.2));
    painter.drawLine(QPointF(13, 36.5), QPointF(35, 36.5));
}

void drawTracker(QPainter& painter)
{
    drawTile(painter, QColor(0x22, 0x3F, 0x5E));
    painter.setPen(QPen(QColor(0x7C, 0xE0, 0x9A), 1.2));
    painter.setBrush(Qt::NoBrush);
    for (const qreal radius : { 6.0, 11.0, 16.0 })
        painter.drawEllipse(QPointF(24, 24), radius, radius);
    painter.drawLine(QPointF(24, 8), QPointF(24, 40));
    painter.drawLine(QPointF(8, 24), QPointF(40, 24));
    QPainterPath pin;
    pin.moveTo(30, 30);
    pin.cubicTo(22, 20, 26, 12, 31, 12);
    pin.cubicTo(36, 12, 40, 20, 32, 30);
    pin.closeSubpath();
    painter.setPen(QPen(ink, 1));
    painter.setBrush(signalRed);
    painter.drawPath(pin.translated(-1, -2));
    painter.setBrush(paper);
    painter.drawEllipse(QPointF(30.5, 17), 2.5, 2.5);
}

} // namespace

QIcon modulePicture(ModulePicture picture)
{
    QPixmap pixmap(TileSize, TileSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
    case ModulePicture::Intake:
        drawIntake(painter);
        break;
    case ModulePicture::Transfer:
        drawTransfer(painter);
        break;
    case ModulePicture::Callers:
        drawCallers(painter);
        break;
    case ModulePicture::Clinic:
        drawClinic(painter);
        break;
    case ModulePicture::Diary:
        drawDiary(painter);
        break;
    case ModulePicture::Events:
        drawEvents(painter);
        break;
    case ModulePicture::Setup:
        drawSetup(painter);
        break;
    case ModulePicture::Finder:
        drawFinder(painter);
        break;
    case ModulePicture::Office:
        drawOffice(painter);
        break;
    case ModulePicture::Tracker:
        drawTracker(painter);
        break;
    }
    return QIcon(pixmap);
}

QPixmap menuLogo(int height)
{
    QFont name(QStringLiteral("Tahoma"));
    name.setPixelSize(height / 2);
    name.setBold(true);
    QFont suite = name;
    suite.setBold(false);
    const QString nameText = QStringLiteral("WARDLINE ");
    const QString suiteText = QStringLiteral("SUITE");
    const int emblem = height - 12;
    const int nameWidth = QFontMetrics(name).horizontalAdvance(nameText);
    const int width = emblem + 10 + nameWidth + QFontMetrics(suite).horizontalAdvance(suiteText);

    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(QRect(0, 6, emblem, emblem), wardlineIcon().pixmap(emblem, emblem));
    QRect text(emblem + 10, 0, nameWidth, height);
    painter.setFont(name);
    painter.setPen(ink);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, nameText);
    text.setLeft(text.right() + 1);
    text.setWidth(width - text.left());
    painter.setFont(suite);
    painter.setPen(QColor(0x2F, 0x60, 0xBB));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, suiteText);
    return pixmap;
}

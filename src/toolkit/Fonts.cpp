#include "toolkit/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <cmath>

namespace toolkit {

namespace {

MessageFontSource& messageFontSource()
{
    static MessageFontSource source;
    return source;
}

} // namespace

int pointSize(const QFont& font)
{
    if (font.pointSizeF() > 0)
        return qRound(font.pointSizeF());
    if (font.pixelSize() > 0)
        return qRound(font.pixelSize() * 72.0 / 96.0);
    return 0;
}

QFont designFont(const QString& face, int height, bool bold)
{
    QFont font(face);
    font.setPointSize(qRound(std::abs(height) * 72.0 / 96.0));
    font.setBold(bold);
    return font;
}

QFont stockGuiFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

std::optional<QFont> systemMessageFont()
{
    if (messageFontSource())
        return messageFontSource()();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    return QApplication::font("QMessageBox");
}

void setMessageFontSource(MessageFontSource source)
{
    messageFontSource() = std::move(source);
}

} // namespace toolkit

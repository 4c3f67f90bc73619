#include "toolkit/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace toolkit {

QColor toQColor(TColor color)
{
    if ((color & clSystemColor) != clSystemColor)
        return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    const QPalette palette = QGuiApplication::palette();
    switch (color) {
    case clWindow:
        return palette.color(QPalette::Base);
    case clWindowText:
        return palette.color(QPalette::Text);
    case clCaptionText:
    case clHighlightText:
        return palette.color(QPalette::HighlightedText);
    case clHighlight:
        return palette.color(QPalette::Highlight);
    case clBtnFace:
    default:
        return palette.color(QPalette::Button);
    }
}

} // namespace toolkit

// Colours as the suite's forms state them: a 32-bit value, plain colours in blue-green-red byte
// order (12279855 is a medium blue), system colours flagged in the high byte.
#pragma once

#include <QColor>
#include <QtGlobal>

namespace toolkit {

using TColor = qint32;

constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;

// The colour to paint: plain colours by their bytes, system colours from the application palette.
QColor toQColor(TColor color);

} // namespace toolkit

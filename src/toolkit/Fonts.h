// The fonts the system offers to every window: the stock default GUI font and the message font,
// and font sizes in whole points as the suite's forms state them.
#pragma once

#include <QFont>
#include <functional>
#include <optional>

namespace toolkit {

// The size in whole points, also for a font given in pixels (at the logical 96 dots per inch).
int pointSize(const QFont& font);
// A font of the given face and height in pixels, as forms state their design fonts ("Tahoma",
// height -11 is 8 points).
QFont designFont(const QString& face, int height, bool bold = false);

// The system's default GUI font.
QFont stockGuiFont();
// The system's message font; none when the system cannot say (no GUI application).
std::optional<QFont> systemMessageFont();

// Replaces where the message font comes from (tests); an empty function restores the system's.
using MessageFontSource = std::function<std::optional<QFont>()>;
void setMessageFontSource(MessageFontSource source);

} // namespace toolkit

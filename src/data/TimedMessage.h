// A message window that shows itself for a fixed number of seconds while the calling thread
// waits, as after a refused login.
#pragma once

#include <QString>

// Shows a window with the caption as its title and the message in a word-wrapping label, always
// on top, without a close box, centred on the screen, 450 pixels wide; then blocks the thread for
// `ASeconds` seconds and closes it. The program does not respond meanwhile.
//
// Its height follows the message: with H the height of "A" in the window's font and W the
// message's width on one line, the label (at 10, 10, as wide as the window less 20) is 3 × H high
// when W fits the window's width, else (W / window width + 3) × H in whole lines, and the window
// is the label's height + 4 × H + 22.
void ShowTimedMessage(const QString& ACaption, const QString& AMessage, int ASeconds);

// Control behaviours the login and change-password dialogs share: entries forced to upper case,
// masked password fields, key-press handlers on single controls, the cancel button that Escape
// presses, and texts kept whole in any system font.
#pragma once

#include "toolkit/Event.h"

#include <QList>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace dialogs {

// Letters typed, pasted or set appear in upper case.
void forceUpperCase(QLineEdit* edit);
// Upper case, and every character shown as the style's mask glyph.
void makePasswordField(QLineEdit* edit);
// The control's own key-press handler: it sees each typed character after the form's key preview
// and before the control; setting the character to 0 swallows the key.
void setKeyPressHandler(QWidget* control, const toolkit::KeyPressEvent& handler);
// Escape anywhere in the button's window presses the button.
void setCancelButton(QAbstractButton* button);
// Keeps the texts of a form whole in whatever font the system gives it: each label and each
// fitted control grows to its text (a right-justified label to the left, down to a small margin);
// when a label would then reach the column of fields, every control of the rows that stands in
// or right of the column moves right, and the rows widen, by what is missing. Applied now and
// whenever the form's font changes.
void keepTextsWhole(QWidget* form, const QList<QLabel*>& labels, int column, const QList<QWidget*>& rows,
    const QList<QWidget*>& fitted = {});
// Moves the window to the centre of its screen at its current size.
void centreOnScreen(QWidget* window);

} // namespace dialogs

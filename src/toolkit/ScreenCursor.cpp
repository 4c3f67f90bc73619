#include "toolkit/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace toolkit {

namespace {

Qt::CursorShape current = Qt::ArrowCursor;

} // namespace

Qt::CursorShape screenCursor()
{
    return current;
}

void setScreenCursor(Qt::CursorShape shape)
{
    if (shape == current)
        return;
    // At most one override cursor of ours is on the stack at any time.
    if (current != Qt::ArrowCursor)
        QGuiApplication::restoreOverrideCursor();
    if (shape != Qt::ArrowCursor)
        QGuiApplication::setOverrideCursor(QCursor(shape));
    current = shape;
}

HourglassCursor::HourglassCursor()
    : saved_(screenCursor())
{
    setScreenCursor(Qt::WaitCursor);
}

HourglassCursor::~HourglassCursor()
{
    setScreenCursor(saved_);
}

} // namespace toolkit

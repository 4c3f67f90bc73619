// The screen cursor: one shape for the whole application (the hourglass while work runs),
// Qt::ArrowCursor meaning "each window's own cursor".
#pragma once

#include <Qt>

namespace toolkit {

Qt::CursorShape screenCursor();
void setScreenCursor(Qt::CursorShape shape);

// Shows the hourglass for the life of the guard and then puts back the shape it found.
class HourglassCursor {
public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;

private:
    Qt::CursorShape saved_;
};

} // namespace toolkit

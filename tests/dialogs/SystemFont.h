// Sets the system's message font for one test, so that window geometry does not depend on the
// fonts of the machine the tests run on.
#pragma once

#include "toolkit/Fonts.h"

#include <QFont>

class SystemFont {
public:
    explicit SystemFont(int pointSize)
    {
        toolkit::setMessageFontSource([pointSize] {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(pointSize);
            return std::optional<QFont>(font);
        });
    }
    ~SystemFont() { toolkit::setMessageFontSource({}); }
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;
};

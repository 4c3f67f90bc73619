// Globally unique identifiers: version 4 (random) from the operating system's random source.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace platform {

struct Guid {
    // The identifier's 16 bytes in the original platform's memory layout: the first three
    // groups (32, 16 and 16 bits) little-endian, the last 8 bytes in order.
    std::array<std::uint8_t, 16> bytes {};

    // A new random identifier; raises Exception when the random source fails.
    static Guid create();
    // "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" in upper case.
    QString toString() const;
};

} // namespace platform

// Keys of 22 characters of the suite's unique-key alphabet made from 128 random bits: the session
// keys the login hands out, and the UNIQUEKEY values of rows the engine's tools add.
#pragma once

#include <QString>

namespace server {

QString newUniqueKey();

} // namespace server

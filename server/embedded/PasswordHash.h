// Salted Argon2id password hashes in libsodium's self-describing text form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), so stored hashes keep working when the cost
// settings below change.
#pragma once

#include <QString>

namespace server {

// A new hash of the password with a fresh random salt.
QString hashPassword(const QString& password);
// True when the password matches the stored hash; false for an empty or malformed hash.
bool verifyPassword(const QString& storedHash, const QString& password);
// True when the stored hash was made with other cost settings than today's.
bool hashNeedsRenewal(const QString& storedHash);

} // namespace server

#include "embedded/PasswordHash.h"

#include "db/EDatabaseError.h"

#include <QByteArray>
#include <sodium.h>

namespace server {

namespace {

// libsodium's "interactive" limits: about 0.1 s and 64 MiB per hash on a current workstation,
// which keeps a login well under a second while making each guess of an offline attack as
// expensive as the login itself.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void ensureSodium()
{
    if (sodium_init() < 0)
        throw EDatabaseError(QStringLiteral("The password library could not be initialised."));
}

} // namespace

QString hashPassword(const QString& password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char stored[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(
            stored, utf8.constData(), static_cast<unsigned long long>(utf8.size()), kOpsLimit, kMemLimit)
        != 0)
        throw EDatabaseError(QStringLiteral("Not enough memory to encrypt the password."));
    return QString::fromLatin1(stored);
}

bool verifyPassword(const QString& storedHash, const QString& password)
{
    ensureSodium();
    const QByteArray stored = storedHash.trimmed().toLatin1();
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(
               stored.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size()))
        == 0;
}

bool hashNeedsRenewal(const QString& storedHash)
{
    ensureSodium();
    const QByteArray stored = storedHash.trimmed().toLatin1();
    return crypto_pwhash_str_needs_rehash(stored.constData(), kOpsLimit, kMemLimit) != 0;
}

} // namespace server

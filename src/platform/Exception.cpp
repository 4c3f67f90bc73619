#include "platform/Exception.h"

#include <utility>

Exception::Exception(QString message) { setMessage(std::move(message)); }

void Exception::setMessage(QString message)
{
    message_ = std::move(message);
    utf8_ = message_.toStdString();
}

QString messageOf(std::exception_ptr failure)
{
    if (!failure)
        return QStringLiteral("Unknown failure");
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

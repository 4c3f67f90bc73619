// The general error class of the program: every failure is an exception carrying a message text.
#pragma once

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message);

    const QString& message() const noexcept { return message_; }
    // Callers may extend a message as it passes by (for example to name the failing dataset).
    void setMessage(QString message);

    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// The message of any failure: our own text, a standard exception's text, or a fixed text.
QString messageOf(std::exception_ptr failure);

#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(ExceptionTest, MessageOfEveryKindOfFailure)
{
    EXPECT_EQ(messageOf(std::make_exception_ptr(Exception(QStringLiteral("Orvane.ini not found.")))),
        QStringLiteral("Orvane.ini not found."));
    EXPECT_EQ(messageOf(std::make_exception_ptr(std::runtime_error("plain"))), QStringLiteral("plain"));
    EXPECT_EQ(messageOf(std::make_exception_ptr(42)), QStringLiteral("Unknown failure"));
    EXPECT_EQ(messageOf(nullptr), QStringLiteral("Unknown failure"));
}

TEST(ExceptionTest, ExtendedMessageReachesWhat)
{
    Exception e(QStringLiteral("Open failed"));
    e.setMessage(e.message() + QStringLiteral("\r\nDataSet: qryCfgAgncy"));
    EXPECT_STREQ(e.what(), "Open failed\r\nDataSet: qryCfgAgncy");
}

#include "platform/CommandLine.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct SplitCase {
    const char* parameters;
    QStringList expected;
};

void PrintTo(const SplitCase& splitCase, std::ostream* out)
{
    *out << '"' << splitCase.parameters << '"';
}

class CommandLineTest : public ::testing::TestWithParam<SplitCase> { };

TEST_P(CommandLineTest, SplitsAsTheOriginalRuntimeDid)
{
    EXPECT_EQ(platform::splitCommandLine(QString::fromUtf8(GetParam().parameters)), GetParam().expected)
        << GetParam().parameters;
}

const SplitCase cases[] = {
    { "", {} },
    { "   \t ", {} },
    { "jdoe FA", { "jdoe", "FA" } },
    { "  jdoe   FA  ", { "jdoe", "FA" } },
    { "jdoe\tFA", { "jdoe", "FA" } },
    { "\"John Doe\" FA", { "John Doe", "FA" } },
    { "a\"b c\"d e", { "ab cd", "e" } },
    { "\"\" x", { "", "x" } },
    { "x \"\"", { "x", "" } },
    { "\"unterminated quote", { "unterminated quote" } },
    { R"(C:\path\file.txt)", { R"(C:\path\file.txt)" } },
    { R"(a\\b)", { R"(a\\b)" } },
    { R"(a\"b)", { R"(a"b)" } },
    { R"(a\\"b c" d)", { R"(a\b c)", "d" } },
    { R"(a\\\"b c)", { R"(a\"b)", "c" } },
    { R"("C:\Program Files\\" next)", { R"(C:\Program Files\)", "next" } },
    { R"("a""b" c)", { R"(a"b)", "c" } },
    { R"("""" x)", { R"(")", "x" } },
    { R"(trailing\)", { R"(trailing\)" } },
    { "j\xc3\xb6rg FA", { QString::fromUtf8("j\xc3\xb6rg"), "FA" } },
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, ::testing::ValuesIn(cases),
    [](const auto& test) { return "Case" + std::to_string(test.index); });

} // namespace

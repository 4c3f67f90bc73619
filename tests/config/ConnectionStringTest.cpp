#include "config/ConnectionString.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectionStringTest, OverlayMerge)
{
    const struct {
        const char* base;
        const char* overlay;
        const char* merged;
    } cases[] = {
        { "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=SERVER1;Initial Catalog=CFG",
            "integrated security=;Initial Catalog=MAST;Workstation ID=WS1",
            "Provider=SQLOLEDB.1;Data Source=SERVER1;Initial Catalog=MAST;Workstation ID=WS1" },
        { "A=1;B=2", "", "A=1;B=2" },
        { "A=1;B=2;", "", "A=1;B=2" },
        { "A=1;B=2", "A=", "B=2" },
        { "A=1;B=2", "C=", "A=1;B=2" },
        { "", "A=1", ";A=1" },
        { "", "", "" },
        { "A=1", "B=x=y;C==", "A=1;B=x=y;C==" },
        { "Password=old", "password=a=b", "password=a=b" },
        // The name is replaced in place, spelled as in the overlay.
        { "A=1;user id=sa;B=2", "User ID=clerk", "A=1;User ID=clerk;B=2" },
        // A name given twice applies its first value both times.
        { "A=1;A=2;B=3", "A=9;A=7", "A=9;A=2;B=3" },
        { "A=1;A=2;B=3", "A=;A=7", "B=3" },
        { "A=1", "B=5;B=6", "A=1;B=5" },
        // Items without "=" change nothing and are not matched.
        { "A=1;Flag;B=2", "Flag;C=3", "A=1;Flag;B=2;C=3" },
        { "Flag;A=1", "Flag=", "Flag;A=1" },
        // Empty items between two ";" stay; a blank is part of the name.
        { "A=1;;B=2", "C=3", "A=1;;B=2;C=3" },
        { "A=1; B=2", "B=3", "A=1; B=2;B=3" },
        { "=1;A=2", "=5", "=5;A=2" },
        { ";", "A=1", ";A=1" },
        { "A=1;", "A=2;", "A=2" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplyConnectionStringOverlay(QString::fromUtf8(c.base), QString::fromUtf8(c.overlay))
                      .toStdString(),
            c.merged)
            << "base '" << c.base << "' overlay '" << c.overlay << "'";
    }
}

TEST(ConnectionStringTest, SplitAndJoin)
{
    const struct {
        const char* text;
        QStringList items;
    } cases[] = {
        { "", { "" } },
        { ";", { "" } },
        { "A=1", { "A=1" } },
        { "A=1;", { "A=1" } },
        { "A=1;;", { "A=1", "" } },
        { ";A=1", { "", "A=1" } },
        { "A=1;;B=2", { "A=1", "", "B=2" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitConnectionString(QString::fromUtf8(c.text)), c.items) << c.text;
    }
    EXPECT_EQ(JoinConnectionString({ "", "A=1", "" }), QStringLiteral(";A=1;"));
}

} // namespace

// The custom fields that identify the logged-in user in web reports, and the unit's start.
// Every test runs in a fresh process, so each one starts from the unit's own start.
#include "crash/CrashReporter.h"
#include "crashreport/EDBEditError.h"
#include "crashreport/OrvaneEurekaProcs7.h"

#include <gtest/gtest.h>

namespace {

const QStringList beforeLogin { QStringLiteral("OVUserName=UNKNOWN"),
    QStringLiteral("OVAgencyName=UNKNOWN") };

QStringList webFields(QStringList fields = { QStringLiteral("Put=there by the reporter") })
{
    AddErrorReportWebFields(fields);
    return fields;
}

// What the access data module writes after a successful login.
void logIn(const QStringList& values)
{
    ErrorFieldNames()
        = QStringList { QStringLiteral("OVPerNo"), QStringLiteral("OVUserName"), QStringLiteral("OVFullName"),
              QStringLiteral("OVAgencyName"), QStringLiteral("OVAgencyAbbrev"), QStringLiteral("OVState") };
    ErrorFieldValues() = values;
}

TEST(CustomFieldsTest, UnitStartsWithUnknownUserAndRegisteredHandlers)
{
    EXPECT_EQ(
        ErrorFieldNames(), (QStringList { QStringLiteral("OVUserName"), QStringLiteral("OVAgencyName") }));
    EXPECT_EQ(ErrorFieldValues(), (QStringList { QStringLiteral("UNKNOWN"), QStringLiteral("UNKNOWN") }));
    EXPECT_EQ(CustomErrorInfo().UserName(), QStringLiteral("UNKNOWN"));
    EXPECT_TRUE(ErrorReportAgencyName().isEmpty());
    EXPECT_EQ(ErrorReportProgramName(), QStringLiteral("crashreport_tests"));
    EXPECT_TRUE(UnreportedExceptionClasses().Contains(typeid(EDBEditError)));
    EXPECT_EQ(UnreportedExceptionClasses().Count(), 1);
    EXPECT_TRUE(crash::reporter().options().FreezeActivate);
    EXPECT_EQ(crash::reporter().options().FreezeTimeout, 60);
    // The web senders reach the unit's handler through the reporter.
    EXPECT_EQ(crash::reporter().webFields(), beforeLogin);
}

TEST(CustomFieldsTest, BeforeAnyLoginOnlyTheUnknownUserAndAgencyAreSent)
{
    EXPECT_EQ(webFields(), beforeLogin);
}

TEST(CustomFieldsTest, AfterALoginTheSixFieldsAreCutThenTrimmedAndStayAfterALogout)
{
    ErrorReportAgencyName()
        = QStringLiteral("Travis County Sheriff's Office, Adult Detention Division, Annex B");
    logIn({ QStringLiteral("  E104299887766554433"), QStringLiteral("jdoe"), QStringLiteral("Jane Doe  "),
        ErrorReportAgencyName(), QStringLiteral(" ABCDE"), QStringLiteral("Texas") });
    const QStringList expected {
        QStringLiteral("OVPerNo=E104299887766"), // 15 characters, then the blanks trimmed
        QStringLiteral("OVUserName=jdoe"),
        QStringLiteral("OVFullName=Jane Doe"),
        QStringLiteral("OVAgencyName=Travis County Sheriff's Office, Adult Detention Di"),
        QStringLiteral("OVAgencyAbbrev=ABC"), // " ABCD", then trimmed
        QStringLiteral("OVState=Te"),
    };
    EXPECT_EQ(webFields(), expected);
    // The values stay stored uncut.
    EXPECT_EQ(ErrorFieldValues().at(4), QStringLiteral(" ABCDE"));
    // Logging out leaves the lists alone: the last user's fields go with later reports.
    EXPECT_EQ(webFields(), expected);
    EXPECT_EQ(crash::reporter().webFields(), expected);
}

TEST(CustomFieldsTest, FieldsFollowTheTableOrderWithTheStoredNames)
{
    ErrorFieldNames() = QStringList { QStringLiteral("ovstate"), QStringLiteral("Unrelated"),
        QStringLiteral("OVPERNO"), QStringLiteral("OVUserName") };
    ErrorFieldValues() = QStringList { QStringLiteral("TX"), QStringLiteral("x"), QStringLiteral("42") };
    // OVUserName has no value at its position and is left out, as are names not in the table.
    EXPECT_EQ(webFields(), (QStringList { QStringLiteral("OVPERNO=42"), QStringLiteral("ovstate=TX") }));
}

TEST(CustomFieldsTest, CustomErrorInfoStoresTrimmedAndCutValues)
{
    QStringList names;
    QStringList values;
    {
        TOvCustomErrorInfo info(&names, &values);
        info.SetAgencyAbbrev(QStringLiteral(" ABCDE"));
        info.SetState(QStringLiteral("  tx  "));
        info.SetFullName(QStringLiteral("Jane"));
        EXPECT_EQ(names,
            (QStringList {
                QStringLiteral("OVAgencyAbbrev"), QStringLiteral("OVState"), QStringLiteral("OVFullName") }));
        // Trimmed first, then cut: unlike the web fields.
        EXPECT_EQ(
            values, (QStringList { QStringLiteral("ABCD"), QStringLiteral("tx"), QStringLiteral("Jane") }));
        info.SetFieldValue(QStringLiteral("ovagencyabbrev"), QStringLiteral("  WXYZ1  "), 4);
        EXPECT_EQ(names.size(), 3);
        EXPECT_EQ(info.AgencyAbbrev(), QStringLiteral("WXYZ"));
        EXPECT_EQ(info.GetFieldValue(QStringLiteral("OVSTATE")), QStringLiteral("tx"));
        EXPECT_TRUE(info.PerNo().isEmpty());
        info.SetFieldValue(QStringLiteral("Note"), QStringLiteral("  no length limit at all  "), 0);
        EXPECT_EQ(info.GetFieldValue(QStringLiteral("note")), QStringLiteral("no length limit at all"));
    }
    // The borrowed lists outlive the object.
    EXPECT_EQ(names.size(), 4);

    TOvCustomErrorInfo own;
    own.SetUserName(QStringLiteral("a-very-long-user-name-indeed"));
    EXPECT_EQ(own.UserName(), QStringLiteral("a-very-long-user-nam"));
    // A name whose position the values do not reach has no value.
    names << QStringLiteral("Orphan");
    EXPECT_TRUE(TOvCustomErrorInfo(&names, &values).GetFieldValue(QStringLiteral("Orphan")).isEmpty());
}

} // namespace

-- The connection library rows of the three programs the launcher connects as. Run in the
-- configuration database, after 01_tables_config.sql; rows already there are left as they are.
--
-- When the suite's tables all live in the database that Orvane.ini's connection string names,
-- leave the three strings NULL: the rows then tell each program to use that connection string
-- (UseInitial). Otherwise give each program the connection string of its own database, in the
-- form Orvane.ini uses, for example
--   'Provider=SQLOLEDB.1;Data Source=JAILSQL;Initial Catalog=EmpMast;Integrated Security=SSPI'
SET NOCOUNT ON;

DECLARE @CfgConnString        VARCHAR(1000) = NULL;
DECLARE @EmpMastConnString    VARCHAR(1000) = NULL;
DECLARE @UserAccessConnString VARCHAR(1000) = NULL;

INSERT INTO dbo.ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial)
SELECT Programs.ProgramID, Programs.ConnString, NULL, NULL, CASE WHEN Programs.ConnString IS NULL THEN 1 ELSE 0 END
FROM (VALUES
    ('Cfg', @CfgConnString),
    ('EmpMast', @EmpMastConnString),
    ('UserAccess', @UserAccessConnString)
) AS Programs (ProgramID, ConnString)
WHERE NOT EXISTS (SELECT 1 FROM dbo.ConnectLib AS Existing WHERE Existing.ProgramID = Programs.ProgramID);
GO

-- The connection library. Run in the configuration database: the one the base connection string of
-- Orvane.ini ([DataProvider] ConnStr) names.
SET NOCOUNT ON;
SET ANSI_NULLS ON;
SET QUOTED_IDENTIFIER ON;
GO

IF OBJECT_ID(N'dbo.ConnectLib', N'U') IS NULL
CREATE TABLE dbo.ConnectLib (
    ProgramID   VARCHAR(30)   NOT NULL CONSTRAINT PK_ConnectLib PRIMARY KEY,
    ConnString  VARCHAR(1000) NULL,
    HelpFile    VARCHAR(255)  NULL,
    LogFile     VARCHAR(255)  NULL,
    UseInitial  BIT           NOT NULL CONSTRAINT DF_ConnectLib_UseInitial DEFAULT 0
);
GO

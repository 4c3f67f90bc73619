# Sources of the SQL Server backend over ODBC, compiled into wardline_db.
set(WARDLINE_DB_ODBC_SOURCES
    odbc/OdbcBackend.cpp odbc/OdbcBackend.h
    odbc/OdbcConnectionString.cpp odbc/OdbcConnectionString.h
    odbc/OdbcDiagnostics.cpp odbc/OdbcDiagnostics.h
    odbc/OdbcProcedureCall.cpp odbc/OdbcProcedureCall.h
    odbc/PositionalMarkers.cpp odbc/PositionalMarkers.h
)

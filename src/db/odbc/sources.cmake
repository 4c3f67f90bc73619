# Sources of the SQL Server backend over ODBC, compiled into wardline_db.
set(WARDLINE_DB_ODBC_SOURCES
    odbc/OdbcConnectionString.cpp odbc/OdbcConnectionString.h
    odbc/PositionalMarkers.cpp odbc/PositionalMarkers.h
)

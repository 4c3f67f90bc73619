# Sources of the embedded engine's T-SQL dialect, compiled into wardline_db.
set(WARDLINE_DB_TSQL_SOURCES
    tsql/Translator.cpp tsql/Translator.h
)

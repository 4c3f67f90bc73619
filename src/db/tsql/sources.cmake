# Sources of the embedded engine's T-SQL dialect, compiled into wardline_db.
set(WARDLINE_DB_TSQL_SOURCES
    tsql/Batch.cpp tsql/Batch.h
    tsql/ColumnType.cpp tsql/ColumnType.h
    tsql/DateTimeText.cpp tsql/DateTimeText.h
    tsql/Functions.cpp tsql/Functions.h
    tsql/GlobalTemporaryTables.cpp tsql/GlobalTemporaryTables.h
    tsql/ObjectName.cpp tsql/ObjectName.h
    tsql/OwnerToken.cpp tsql/OwnerToken.h
    tsql/QueryTranslator.cpp tsql/QueryTranslator.h
    tsql/SqliteCall.cpp tsql/SqliteCall.h
    tsql/TableDefinition.cpp tsql/TableDefinition.h
    tsql/Token.h
    tsql/Tokenizer.cpp tsql/Tokenizer.h
    tsql/Translator.cpp tsql/Translator.h
)

// The data types of fields and parameters, and the directions of parameters, as the client layer
// and its backends share them.
#pragma once

namespace db {

enum class FieldType {
    Unknown, // an untyped parameter: the value assigned decides
    String,
    Integer,
    Boolean,
    Float,
    DateTime,
    Blob,
};

enum class ParamDirection {
    Input,
    Output,
    InputOutput,
    Result, // a stored procedure's return value
};

} // namespace db

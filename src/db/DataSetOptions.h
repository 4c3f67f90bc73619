// The options of a dataset. Subclasses change defaults and add settings of their own.
#pragma once

namespace db {

class DataSetOptions {
public:
    virtual ~DataSetOptions() = default;

    // Trailing blanks of variable-length text fields are removed when read. Off by default.
    bool trimVarChar() const { return trimVarChar_; }
    void setTrimVarChar(bool trim) { trimVarChar_ = trim; }
    // Table and column names in generated statements are quoted as [Name]. Off by default.
    bool quoteNames() const { return quoteNames_; }
    void setQuoteNames(bool quote) { quoteNames_ = quote; }

    // Copies every setting of another options object into this one.
    virtual void assign(const DataSetOptions& other);

private:
    bool trimVarChar_ = false;
    bool quoteNames_ = false;
};

} // namespace db

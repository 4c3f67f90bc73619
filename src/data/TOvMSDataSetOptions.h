// The options of the suite's datasets: trailing blanks of variable-length text are trimmed and
// names in generated statements are quoted, unlike the client layer's defaults.
#pragma once

#include "db/DataSetOptions.h"

class TOvMSDataSetOptions : public db::DataSetOptions {
public:
    TOvMSDataSetOptions()
    {
        setTrimVarChar(true);
        setQuoteNames(true);
    }
};

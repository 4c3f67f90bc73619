// Report numbers of the suite begin with the reporting agency's abbreviation.
#pragma once

#include <QString>

// The characters before the first decimal digit when that digit is the 2nd to 5th character;
// empty in every other case (a digit first, none among the first five characters, none at all).
QString AgencyFromReportNumber(const QString& AReportNumber);

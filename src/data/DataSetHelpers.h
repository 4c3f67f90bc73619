// Routines the access data module and the user-access helpers share for datasets: reopening with
// new parameter values, and fetching one value with a parameterised statement.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace db {
class Connection;
class DataSet;
} // namespace db

// Closes each dataset in order, sets its parameters and opens it again, under the hourglass
// cursor (the cursor found is restored on every path). `AParamNames` lists names separated by
// ",", ";" or blanks (a name in double quotes may hold them). With one name, the parameter named
// by the whole names text takes `AValues` itself; otherwise the i-th name takes element i of the
// array `AValues` (a QVariantList). An error of the general error class gains a last line
// "DataSet: " and the failing dataset's name; the remaining datasets are not touched.
void ReopenDataSets(
    const QList<db::DataSet*>& ADataSets, const QString& AParamNames, const QVariant& AValues);
void ReopenDataSet(db::DataSet* ADataSet, const QString& AParamNames, const QVariant& AValues);

// The first field of the first row of `ASQL` run read-only on a dataset that the connection
// creates (a TOvMSQuery on the suite's connection); the values go to the statement's parameters
// by position, as many as both have. Null when there is no row or no field. The dataset is gone
// when the call returns; failures pass unchanged.
QVariant LookupValue(db::Connection& AConnection, const QString& ASQL, const QVariantList& AParams);

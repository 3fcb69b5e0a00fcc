#pragma once

// The saved queries of an Access database, read from MSysObjects and
// MSysQueries, and their SQL in the dialect SQLite runs.

#include <map>
#include <vector>

#include <QStringList>

#include <mdbtools.h>

#include "AccessImport.h"

namespace varek::import {

// Every saved query of the open database: the select and parameter
// queries translated, the others listed with the reason they stay behind.
// columns: the columns of each table the archive gets, by the table's name
// case-folded.
std::vector<QueryReport> ReadSavedQueries(MdbHandle* mdb, const std::map<QString, QStringList>& columns);

// One query as MSysQueries keeps it, by attribute.
struct JetQueryParts {
    int type = 1;                     // 1 select; 2 make-table, 3 insert, 4 update, 5 delete, 6 crosstab, 9 union
    std::vector<QString> parameters;  // declared PARAMETERS, in order
    int flags = 0;          // attribute 3: 0x01 all columns, 0x02 DISTINCT, 0x08 DISTINCTROW, 0x10 TOP, 0x20 PERCENT
    QString top;            // the n of TOP n
    bool external = false;  // attribute 4: reads another database
    struct Table {
        QString name, alias, expression;
    };
    std::vector<Table> tables;
    struct Column {
        QString expression, alias;
    };
    std::vector<Column> columns;
    struct Join {
        QString left, right, on;
        int kind = 1;
    };  // 1 inner, 2 left, 3 right
    std::vector<Join> joins;
    QString where;
    std::vector<QString> groupBy;
    QString having;
    struct Order {
        QString expression;
        bool descending = false;
    };
    std::vector<Order> orderBy;
};

// The SQLite text of a select query and its parameters, or the reason it
// is not translated.
struct Translation {
    bool ok = false;
    QString sql;
    QStringList parameters;
    QString reason;
};
Translation TranslateQuery(const JetQueryParts& q, const std::map<QString, QStringList>& columns);

}  // namespace varek::import

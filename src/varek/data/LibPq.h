#pragma once

// libpq, loaded at the first connection to a server archive instead of at
// start-up: the library and what it brings (TLS, Kerberos, LDAP) take
// longer to load than a command on a SQLite archive takes to run.
//
//   QString why;
//   if (!varek::data::LoadLibPq(&why))
//       return Fail(why);   // "cannot load libpq.so.5: ..."
//   PGconn* conn = varek::data::Pq().PQconnectdb(uri);

#include <libpq-fe.h>

#include <QString>

namespace varek::data {

// The functions of libpq the engines call, under their own names.
struct LibPq {
    decltype(&::PQclear) PQclear;
    decltype(&::PQconnectdb) PQconnectdb;
    decltype(&::PQconnectdbParams) PQconnectdbParams;
    decltype(&::PQconninfoFree) PQconninfoFree;
    decltype(&::PQconninfoParse) PQconninfoParse;
    decltype(&::PQenterPipelineMode) PQenterPipelineMode;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQexec) PQexec;
    decltype(&::PQexecParams) PQexecParams;
    decltype(&::PQexitPipelineMode) PQexitPipelineMode;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQfname) PQfname;
    decltype(&::PQfreemem) PQfreemem;
    decltype(&::PQftable) PQftable;
    decltype(&::PQftablecol) PQftablecol;
    decltype(&::PQftype) PQftype;
    decltype(&::PQgetResult) PQgetResult;
    decltype(&::PQgetisnull) PQgetisnull;
    decltype(&::PQgetlength) PQgetlength;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQnfields) PQnfields;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQpipelineSync) PQpipelineSync;
    decltype(&::PQputCopyData) PQputCopyData;
    decltype(&::PQputCopyEnd) PQputCopyEnd;
    decltype(&::PQreset) PQreset;
    decltype(&::PQresultErrorField) PQresultErrorField;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQsendQuery) PQsendQuery;
    decltype(&::PQsendPrepare) PQsendPrepare;
    decltype(&::PQsendQueryParams) PQsendQueryParams;
    decltype(&::PQsendQueryPrepared) PQsendQueryPrepared;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor;
    decltype(&::PQstatus) PQstatus;
    decltype(&::PQtransactionStatus) PQtransactionStatus;
};

// The library, loaded once for the process (any thread may ask); null when
// it cannot be loaded, with "cannot load <name>: <the loader's reason>" in
// *error.
const LibPq* LoadLibPq(QString* error);

// The library once LoadLibPq has succeeded: a connection exists only then.
const LibPq& Pq();

}  // namespace varek::data

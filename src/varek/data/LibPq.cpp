#include "varek/data/LibPq.h"

#include <dlfcn.h>

namespace varek::data {

namespace {

struct Loaded {
    LibPq functions{};
    QString error;  // empty when every function was found
};

// Sets function to name's address; the first name missing is the error.
template <typename Function>
void Resolve(void* library, const char* name, Function& function, QString& error) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && error.isEmpty())
        error = QStringLiteral("cannot load " VAREK_LIBPQ_SONAME ": no function ") + QLatin1String(name);
}

Loaded Load() {
    Loaded l;
    // Never closed: the functions stay valid while any engine may call them.
    void* library = dlopen(VAREK_LIBPQ_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        l.error = QStringLiteral("cannot load " VAREK_LIBPQ_SONAME ": ") + QString::fromLocal8Bit(dlerror());
        return l;
    }
    LibPq& f = l.functions;
    Resolve(library, "PQclear", f.PQclear, l.error);
    Resolve(library, "PQconnectdb", f.PQconnectdb, l.error);
    Resolve(library, "PQconnectdbParams", f.PQconnectdbParams, l.error);
    Resolve(library, "PQconninfoFree", f.PQconninfoFree, l.error);
    Resolve(library, "PQconninfoParse", f.PQconninfoParse, l.error);
    Resolve(library, "PQenterPipelineMode", f.PQenterPipelineMode, l.error);
    Resolve(library, "PQerrorMessage", f.PQerrorMessage, l.error);
    Resolve(library, "PQexec", f.PQexec, l.error);
    Resolve(library, "PQexecParams", f.PQexecParams, l.error);
    Resolve(library, "PQexitPipelineMode", f.PQexitPipelineMode, l.error);
    Resolve(library, "PQfinish", f.PQfinish, l.error);
    Resolve(library, "PQfname", f.PQfname, l.error);
    Resolve(library, "PQfreemem", f.PQfreemem, l.error);
    Resolve(library, "PQftable", f.PQftable, l.error);
    Resolve(library, "PQftablecol", f.PQftablecol, l.error);
    Resolve(library, "PQftype", f.PQftype, l.error);
    Resolve(library, "PQgetResult", f.PQgetResult, l.error);
    Resolve(library, "PQgetisnull", f.PQgetisnull, l.error);
    Resolve(library, "PQgetlength", f.PQgetlength, l.error);
    Resolve(library, "PQgetvalue", f.PQgetvalue, l.error);
    Resolve(library, "PQnfields", f.PQnfields, l.error);
    Resolve(library, "PQntuples", f.PQntuples, l.error);
    Resolve(library, "PQpipelineSync", f.PQpipelineSync, l.error);
    Resolve(library, "PQputCopyData", f.PQputCopyData, l.error);
    Resolve(library, "PQputCopyEnd", f.PQputCopyEnd, l.error);
    Resolve(library, "PQreset", f.PQreset, l.error);
    Resolve(library, "PQresultErrorField", f.PQresultErrorField, l.error);
    Resolve(library, "PQresultStatus", f.PQresultStatus, l.error);
    Resolve(library, "PQsendQuery", f.PQsendQuery, l.error);
    Resolve(library, "PQsendPrepare", f.PQsendPrepare, l.error);
    Resolve(library, "PQsendQueryParams", f.PQsendQueryParams, l.error);
    Resolve(library, "PQsendQueryPrepared", f.PQsendQueryPrepared, l.error);
    Resolve(library, "PQsetNoticeProcessor", f.PQsetNoticeProcessor, l.error);
    Resolve(library, "PQstatus", f.PQstatus, l.error);
    Resolve(library, "PQtransactionStatus", f.PQtransactionStatus, l.error);
    return l;
}

const Loaded& TheLibrary() {
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

const LibPq* LoadLibPq(QString* error) {
    const Loaded& l = TheLibrary();
    if (!l.error.isEmpty()) {
        if (error)
            *error = l.error;
        return nullptr;
    }
    return &l.functions;
}

const LibPq& Pq() { return TheLibrary().functions; }

}  // namespace varek::data

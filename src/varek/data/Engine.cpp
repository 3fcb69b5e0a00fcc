#include "varek/data/Engine.h"

namespace varek::data {

StoredQueryRun Engine::RunStoredQuery(const QString& name, const std::vector<CVariant>& params) {
    StoredQueryRun run;
    run.lookup = FindStoredQuery(name);
    if (run.lookup.outcome == StoredQueryLookup::Outcome::Found)
        run.status = RunBound(*this, run.lookup.sql, params, run.result);
    return run;
}

Status RunBound(Engine& engine, const QString& sql, const std::vector<CVariant>& params, Result& result) {
    PrepareResult p = engine.Prepare(sql);
    if (!p.status.ok())
        return p.status;
    if (p.statement->ParameterCount() != static_cast<int>(params.size())) {
        return Status::Failure(DB_E_ERRORSINCOMMAND,
                               QStringLiteral("parameters: the statement takes %1, %2 given")
                                   .arg(p.statement->ParameterCount())
                                   .arg(params.size()),
                               QStringLiteral("07001"));
    }
    for (size_t i = 0; i < params.size(); ++i) {
        Status s = p.statement->Bind(static_cast<int>(i + 1), params[i]);
        if (!s.ok())
            return s;
    }
    return p.statement->Run(result);
}

}  // namespace varek::data

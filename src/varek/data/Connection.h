#pragma once

// The host's connection to an archive. The host opens one per database and
// hands it to the library, which never opens, closes or writes through it.
//
//   ADOConn conn;
//   varek::data::Status s = conn.Open(QStringLiteral("/srv/varek/archive.db"));
//   if (!s.ok())
//       QMessageBox::warning(nullptr, QStringLiteral("Varek"), s.message);
//   CVarekTRQ drawing(&conn, &conn, basePath, &conn, &geometry, &language);
//
// Every archive is opened read-only (see SqliteEngine.h). A host with
// another engine hands it over ready-made with the engine constructor.
//
// Each operation of the component reads one version of the archive, even
// while a writer commits: it holds a CSnapshot on each connection it reads.
// A host that wants several operations to agree holds its own around them:
//
//   {
//       CSnapshot snapshot(&conn);
//       drawing.SetDrawingType(category, &coil, -1, calculation);
//       drawing.CreaElencoQuote(&provider, nullptr, true);   // stored values of the same version
//       if (const varek::data::Status* refused = snapshot.Refusal())
//           show(refused->message);                          // "database is locked"
//   }

#include <cstdint>
#include <memory>

#include <QString>

#include "varek/data/Engine.h"
#include "varek/data/SqliteEngine.h"
#include "varek/varek_export.h"

class VAREK_EXPORT ADOConn {
public:
    ADOConn();
    explicit ADOConn(std::unique_ptr<varek::data::Engine> engine);
    ~ADOConn();

    ADOConn(const ADOConn&) = delete;
    ADOConn& operator=(const ADOConn&) = delete;

    // Opens the archive that path names, read-only, in place of whatever the
    // connection held: a PostgreSQL connection URI ("postgresql://..." or
    // "postgres://...", PgEngine.h) names an archive on a server, any other
    // text the SQLite archive of that file name ("file:a.db" is the file of
    // that name). On failure the connection is closed and the status names
    // the path (a URI with its password masked) and the reason ("...: no
    // such file", "...: file is not a database", "...: is not a regular
    // file, not an archive", the server's reason).
    varek::data::Status Open(const QString& path, const varek::data::ConnectionOptions& options = {});
    // Closes the connection, ending any snapshot held on it. Recordsets on
    // it keep the rows they read; their next open reads as refused.
    void Close();
    bool IsOpen() const { return m_pConnection != nullptr; }

    // The engine of the open connection; null when closed.
    varek::data::Engine* GetEngine() const { return m_pConnection.get(); }

    // Statements the caller may run next in the snapshot it holds, which a
    // server may be sent at once (Engine::Prefetch); nothing when closed.
    void Prefetch(const QStringList& statements) {
        if (m_pConnection)
            m_pConnection->Prefetch(statements);
    }

    // The last statement refused on this connection (the recordset reads it
    // as empty, so this is where a host learns why), with how many were
    // refused since it opened; null and 0 before the first.
    const varek::data::Status* LastRefusal() const { return m_nRefusals ? &m_LastRefusal : nullptr; }
    int64_t Refusals() const { return m_nRefusals; }
    // Called by the recordset for each refusal.
    void NoteRefusal(const varek::data::Status& status);

private:
    friend class CSnapshot;

    std::unique_ptr<varek::data::Engine> m_pConnection;
    int64_t m_nRefusals = 0;
    varek::data::Status m_LastRefusal;
    int32_t m_nSnapshots = 0;  // guards alive on the open engine
    uint64_t m_nOpened = 0;    // counts opens and closes, so a guard knows its engine is gone
};

// Holds one read snapshot of a connection while it lives: every statement
// on that connection meanwhile reads the same version of the archive (see
// Engine::BeginSnapshot), and after one failed wait for a writer's lock the
// rest read as refused at once. Guards nest: the outermost begins the
// snapshot when its first statement runs and ends it when it is destroyed,
// inner ones join it. Nothing is locked before the first statement or after
// the outermost guard, so a host never holds a lock between its calls unless
// it holds a guard itself. A guard on a null or closed connection holds
// nothing, and one whose connection is closed or opened again meanwhile
// ends with it.
class VAREK_EXPORT CSnapshot {
public:
    explicit CSnapshot(ADOConn* pConn);
    ~CSnapshot();

    CSnapshot(const CSnapshot&) = delete;
    CSnapshot& operator=(const CSnapshot&) = delete;

    // The last statement refused on the connection while this guard lived;
    // null when none was.
    const varek::data::Status* Refusal() const;

private:
    ADOConn* m_pConn;
    uint64_t m_nOpened;
    int64_t m_nRefusals;
    bool m_bHeld;
};

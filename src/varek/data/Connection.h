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

    // Opens the SQLite archive at path, read-only, in place of whatever the
    // connection held. On failure the connection is closed and the status
    // names the path and the reason ("...: no such file", "...: file is not
    // a database").
    varek::data::Status Open(const QString& path, const varek::data::ConnectionOptions& options = {});
    // Closes the connection. Recordsets on it keep the rows they read; their
    // next open reads as refused.
    void Close();
    bool IsOpen() const { return m_pConnection != nullptr; }

    // The engine of the open connection; null when closed.
    varek::data::Engine* GetEngine() const { return m_pConnection.get(); }

private:
    std::unique_ptr<varek::data::Engine> m_pConnection;
};

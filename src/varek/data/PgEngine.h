#pragma once

// The server engine: an archive kept in the schema "varek" of a PostgreSQL
// database, which every host reads (`varek archive push` puts it there).
//
//   OpenedEngine opened = OpenServerArchive(
//       QStringLiteral("postgresql://reader:secret@db.example.com/drawings?sslmode=verify-full"), {});
//   if (!opened.status.ok())
//       qWarning() << opened.status.message;   // "postgresql://reader:****@db.example.com/...: ..."
//
// The text is a connection URI as libpq reads it (postgresql:// or
// postgres://; host, port, database, user, service, TLS settings and the
// rest as query parameters; a password also from ~/.pgpass or PGPASSWORD).
// A text that is no URI is a file name (SqliteEngine.h): "dbname=x" is the
// file of that name, so a path can never be mistaken for a server.
//
// Every session is read-only (default_transaction_read_only) and runs only
// queries: a statement that is not a SELECT, WITH, VALUES or TABLE is
// refused before it reaches the server, and the server refuses one that
// would write or create a temporary object. Statements are translated from
// the library's dialect in one place (JetSql.h); their values are always
// bound, the integers their conditions compare with too, so that a
// statement is prepared on the server once per connection (prepared again
// after a lost connection, or when a push changed what its table gives).
// Outside a snapshot a statement is one round trip and reads its own
// version; a snapshot is one read-only REPEATABLE READ transaction, begun
// with its first statement and ended by EndSnapshot, so nothing is held
// between the host's calls. A failed statement of a snapshot is undone to
// the point before it (a savepoint; the first one ends the transaction,
// having read nothing), so the rest of the snapshot reads on, as on a file.
// A stored query run before is sent with the lookup that confirms its
// text, and a snapshot's Prefetch hints go with its next statement: each
// costs no round trip of its own.
//
// LockWaits() counts the statements whose wait for a lock outlasted the
// lock timeout: the server does not tell of a wait that ended in time.
//
// Values take their variant type from the column's declared type: the
// archive's Jet types are the server's types, with domains where the
// server has no type of its own (yesno, byte, currency, datetime); see
// ArchiveServer.h. An expression takes its value's kind, as on SQLite: an
// integer or a comparison VT_I4, a number VT_R8, a text VT_BSTR.
//
// The connection text never shows its password: every message names the
// connection as MaskedConnection gives it, and a password the server or
// libpq repeats is masked in the message too.

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "varek/data/Engine.h"
#include "varek/data/SqliteEngine.h"

namespace varek::data {

// The schema of a database that holds the archive.
inline const char* const kArchiveSchema = "varek";

// An engine that reads over a network connection, for those who count
// what a load costs.
class ServerEngine : public Engine {
public:
    // Messages sent and answered since the engine opened: a connection, a
    // statement, a snapshot's end.
    virtual int64_t RoundTrips() const = 0;
};

// True when text is a connection URI (it starts with "postgresql://" or
// "postgres://", in any case) rather than a file name.
bool IsServerConnection(const QString& text);

// text with its password, if any, replaced by "****": the user information
// of a URI ("postgresql://reader:****@host/db") and a password parameter
// ("?password=****"). Anything else is unchanged.
QString MaskedConnection(const QString& text);

// message on one line, with any password connection carries replaced by
// "****" wherever the message repeats it.
QString MaskedMessage(const QString& connection, const QString& message);

// Opens the archive on the server that uri names. options.busyTimeoutMs is
// the server's lock_timeout: how long a statement waits for a lock a push
// holds while it replaces the archive. Fails, with the masked connection
// text and the reason in the message, for a text libpq cannot read, a
// server that cannot be reached or refuses the login, a database that does
// not exist and one without the schema "varek" (no archive).
OpenedEngine OpenServerArchive(const QString& uri, const ConnectionOptions& options);

// Values in the server's text form, as parameters and in pushed rows: a
// double exact to the last bit (NaN and the infinities by their names), a
// currency amount of ten-thousandths as a decimal.
QByteArray DoubleText(double d);
QByteArray AmountText(int64_t tenThousandths);

}  // namespace varek::data

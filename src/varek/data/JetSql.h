#pragma once

// The library's statements, written in the Jet dialect as SQLite reads them,
// made into statements a PostgreSQL server reads with the same results. The
// one place where the dialects meet: the server engine translates every
// statement and stored query here, and `varek archive push` names the
// server's tables and columns with ServerName.
//
//   const JetTranslation t = TranslateJet(QStringLiteral(
//       "SELECT * FROM [ARCHIVIO DISEGNI] WHERE IDIMG = ?1 ORDER BY [ORDER]"));
//   // t.sql: SELECT * FROM "archivio disegni" WHERE IDIMG = $1 ORDER BY "order" NULLS FIRST
//   // t.parameters: 1
//
// What it does, and why each is safe:
// - [name] and "name" become the quoted lower-case name: the server keeps
//   every name of an archive in lower case, which is also what it makes of
//   a bare name, so names match in any case, as Jet matches them.
// - ?N becomes $N, and a bare ? the number after the highest so far, as
//   SQLite numbers it; values are always bound, never joined into the text.
// - LIKE becomes ILIKE: Jet's LIKE ignores case.
// - Each key of an ORDER BY gets NULLS FIRST (ascending) or NULLS LAST
//   (descending), where SQLite and Jet sort NULL; a key that says NULLS
//   itself keeps it.
// Literals ('it''s'), comments and everything else pass unchanged; a
// statement the server cannot read is refused by the server, as SQLite
// refuses one.
//
// With Literals::Lift, an integer that a comparison operator of a WHERE or
// ON condition is followed by ("IDIMG = 7", "STANDARD = -1", within int4's
// range) becomes a parameter numbered after the statement's own, bound as
// int4: the server types it as it types the literal, so results are the
// same, and statements that differ only in those values share one prepared
// statement and its plan.

#include <cstdint>
#include <vector>

#include <QHash>
#include <QString>

namespace varek::data {

struct JetTranslation {
    QString sql;
    int parameters = 0;  // the highest parameter number used
    // Each name the statement writes (bare or bracketed), by its server
    // name, as first written: the server gives a result column its lower-case
    // name, SQLite the name as the statement writes it ("CATPATH").
    QHash<QString, QString> spellings;
    // The lifted integers: the value of parameter parameters + 1 first.
    std::vector<int32_t> literals;
};

enum class Literals { Keep, Lift };

JetTranslation TranslateJet(const QString& jet, Literals literals = Literals::Keep);

// The name the server gives a table, column or index of the archive: the
// archive's name with A to Z in lower case, as the server folds a bare name
// ("ARCHIVIO DISEGNI" is "archivio disegni", "QUANTITÀ" is "quantitÀ").
QString ServerName(const QString& name);

// name as a quoted identifier of the server ("a""b" for a"b).
QString QuotedServerName(const QString& name);

}  // namespace varek::data

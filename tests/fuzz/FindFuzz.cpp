// Find criteria on a real archive: the recordset stands where the
// criterion says, filters only for compound criteria, and a later simple
// Find sees the whole result again.

#include "FuzzCheck.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QTemporaryDir>

#include "varek/data/ArchiveWriter.h"
#include "varek/data/Connection.h"
#include "varek/data/Criterion.h"
#include "varek/data/RecordSet.h"

using varek::data::Criterion;
using varek::data::ParsedCriterion;

namespace {

// Drawings whose columns hold every kind the criteria compare: numbers,
// texts with quotes, case and wildcards in them, NULLs, both truths.
const char* const kRows = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'CAT1/'), (2, 'Sezioni', 'CAT2/');
INSERT INTO [ARCHIVIO DISEGNI]
    (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, NOMEFILEATTACCHI, IDCLIENTE, STANDARD, BORDOALTO, [ORDER], OFFSETX, OFFSETY, SIZEX)
VALUES (-3, 2, 'Negative', 'NEG.bmp', NULL, NULL, 0, 0, -1, 0, 0, 0),
       (7, 1, 'Coil A', 'BAT-PA-R4-A2.bmp', NULL, NULL, 0, 0, 2, 10, 20, 300),
       (8, 1, 'coil b', 'BAT-B.bmp', 'B.pdf', 5, -1, -1, 1, 0, 0, 400),
       (9, 1, 'O''Brien 50%', 'BAT-C*.bmp', '', 0, 0, -1, 3, 0, 0, 500),
       (20, 2, 'Section', 'SEZ.bmp', NULL, 2147483647, -1, 0, 1, -5, 7, 200),
       (21, 2, '', 'OR AND.bmp', 'x', -2147483648, 0, 0, 0, 0, 0, 0);
)sql";

struct Archive {
    QTemporaryDir dir;
    ADOConn conn;
    std::vector<int32_t> ids;  // IDIMG of every row, in the result's order
    std::vector<varek::data::Column> columns;

    Archive() {
        const QString path = dir.filePath(QStringLiteral("archive.db"));
        const varek::data::Status created = varek::data::CreateArchive(path);
        const varek::data::Status loaded = varek::data::LoadArchive(
            path, {{QStringLiteral("rows.sql"), QString::fromUtf8(kRows)}});
        const varek::data::Status opened = conn.Open(path);
        FUZZ_CHECK(created.ok() && loaded.ok() && opened.ok(),
                   "the archive cannot be made: " + created.message + loaded.message + opened.message);
        ADORecSet rs(&conn);
        Open(rs);
        columns = rs.Columns();
        ids = Walk(rs);
    }

    static void Open(ADORecSet& rs) {
        rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM [ARCHIVIO DISEGNI] ORDER BY IDIMG"), adLockReadOnly,
                adCmdText);
    }

    // IDIMG of the rows from the current one to the end.
    static std::vector<int32_t> Walk(ADORecSet& rs) {
        std::vector<int32_t> seen;
        for (; !rs.IsEOF(); rs.MoveNext())
            seen.push_back(rs.GetFieldValue(0).lVal);
        return seen;
    }
};

Archive& TheArchive() {
    static Archive archive;
    return archive;
}

QString Ids(const std::vector<int32_t>& ids) {
    QStringList s;
    for (int32_t id : ids)
        s << QString::number(id);
    return QLatin1Char('[') + s.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool IsCompound(const QString& k) { return k.contains(QLatin1String("AND")) || k.contains(QLatin1String("OR")); }

// Finds k and walks what the recordset then shows, checking that the
// result agrees with the walk and that only a refused compound criterion
// is shown to the user.
std::vector<int32_t> FindAndWalk(ADORecSet& rs, const QString& k, bool& shown) {
    FuzzMessages::Instance().Clear();
    const bool found = rs.Find(k);
    const bool eof = rs.IsEOF();
    shown = !FuzzMessages::Instance().Texts().isEmpty();
    FUZZ_CHECK(found == !eof, "Find(\"" + k + "\") disagrees with IsEOF");
    FUZZ_CHECK(!shown || IsCompound(k), "a simple criterion was shown: \"" + k + "\"");
    return Archive::Walk(rs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Archive& archive = TheArchive();
    const QString k = FuzzText(data, size);
    const bool compound = IsCompound(k);
    const QString what = "criterion \"" + k + "\"";

    // The parser's position and message agree.
    const ParsedCriterion parsed = Criterion::Parse(k, archive.columns,
                                                    compound ? Criterion::Form::Compound : Criterion::Form::Single);
    if (parsed.criterion) {
        FUZZ_CHECK(parsed.position == 0 && parsed.message.isEmpty(), "parsed, yet with an error: " + what);
    } else {
        FUZZ_CHECK(parsed.position >= 1 && parsed.position <= k.size() + 1, "error position outside: " + what);
        FUZZ_CHECK(parsed.message.startsWith("Criterion \"" + k + "\": ") &&
                       parsed.message.endsWith(QStringLiteral(" at position %1").arg(parsed.position)),
                   "message \"" + parsed.message + "\" does not name the position: " + what);
    }

    ADORecSet rs(&archive.conn);
    Archive::Open(rs);
    bool shown = false;
    const std::vector<int32_t> seen = FindAndWalk(rs, k, shown);
    const QString result = what + " shows " + Ids(seen);
    if (compound) {
        // A refused criterion is shown and leaves the whole result; an
        // accepted one shows some of the rows, in their order.
        FUZZ_CHECK(shown == !parsed.criterion, "shown and refused disagree: " + result);
        if (shown) {
            FUZZ_CHECK(seen == archive.ids, "a refused filter hides rows: " + result);
            FUZZ_CHECK(FuzzMessages::Instance().Texts().join(QString()).contains(parsed.message),
                       "the box does not give the reason: " + result);
        } else {
            FUZZ_CHECK(std::includes(archive.ids.begin(), archive.ids.end(), seen.begin(), seen.end()) &&
                           std::adjacent_find(seen.begin(), seen.end()) == seen.end(),
                       "the filter shows rows the result does not have: " + result);
        }
    } else {
        // A simple criterion moves over the whole result without filtering
        // it: the walk from the row found goes to the last row.
        FUZZ_CHECK(seen.size() <= archive.ids.size() && std::equal(seen.rbegin(), seen.rend(), archive.ids.rbegin()),
                   "a simple criterion filtered: " + result);
        FUZZ_CHECK(parsed.criterion || seen.empty(), "a refused simple criterion found a row: " + result);
        if (parsed.criterion) {
            // The same comparison as a compound criterion finds the same
            // first row, and OR and AND of it with itself agree.
            bool orShown = false;
            bool andShown = false;
            const QString group = QLatin1Char('(') + k + QLatin1Char(')');
            const std::vector<int32_t> orSeen = FindAndWalk(rs, group + QStringLiteral(" OR ") + group, orShown);
            const std::vector<int32_t> andSeen = FindAndWalk(rs, group + QStringLiteral(" AND ") + group, andShown);
            FUZZ_CHECK(!orShown && !andShown, "the grouped form was refused: " + result);
            FUZZ_CHECK(orSeen == andSeen, "OR shows " + Ids(orSeen) + ", AND " + Ids(andSeen) + ": " + result);
            FUZZ_CHECK(orSeen.empty() == seen.empty() && (seen.empty() || orSeen.front() == seen.front()),
                       "the filter's first row is not the one found: " + result + ", filter " + Ids(orSeen));
        }
    }

    // Parentheses around an accepted compound criterion change nothing,
    // however deep; a depth the parser will not follow is refused and
    // shown like any other refusal, and leaves the whole result. Each
    // leading "(" of the criterion stands for a thousand more levels, so
    // that a short input reaches the depths of a text megabytes long.
    const qsizetype leading = std::find_if(k.begin(), k.end(), [](QChar c) { return c != QLatin1Char('('); }) - k.begin();
    if (compound && parsed.criterion && leading > 0) {
        const qsizetype depth = 1000 * leading;
        const QString deep = QString(depth, QLatin1Char('(')) + k + QString(depth, QLatin1Char(')'));
        bool deepShown = false;
        const std::vector<int32_t> deepSeen = FindAndWalk(rs, deep, deepShown);
        FUZZ_CHECK(deepSeen == (deepShown ? archive.ids : seen),
                   QStringLiteral("%1 more parentheses around it show ").arg(depth) + Ids(deepSeen) + ": " + result);
    }

    // The same criterion again stands in the same place.
    bool again = false;
    FUZZ_CHECK(FindAndWalk(rs, k, again) == seen && again == shown, "a second Find differs: " + result);

    // A later simple Find removes any filter and searches everything.
    bool simple = false;
    const std::vector<int32_t> seven = FindAndWalk(rs, QStringLiteral("IDIMG=7"), simple);
    FUZZ_CHECK(!seven.empty() && seven.front() == 7, "IDIMG=7 not found after " + result);
    rs.MoveFirst();
    FUZZ_CHECK(Archive::Walk(rs) == archive.ids, "rows are missing after IDIMG=7 following " + result);
    return 0;
}

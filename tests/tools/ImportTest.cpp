// `varek archive import` on real Access files, checked against what
// mdbtools' own mdb-tables, mdb-export and mdb-schema read in them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "AccessImport.h"
#include "JetQuery.h"
#include "fixtures/Archives.h"
#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"

namespace {

const QString kJet4 = QStringLiteral(VAREK_JET_DATA "/DateTestDatabase.mdb");
const QString kAce = QStringLiteral(VAREK_JET_DATA "/ASampleDatabase.accdb");
const QString kNull = QStringLiteral("<NULL>");

QString RunProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList MdbTables(const QString& file) {
    return RunProgram(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every row of the table as mdb-export gives it: NULL as <NULL>, dates as
// "YYYY-MM-DD hh:mm:ss", currency with its four decimals.
std::vector<QStringList> MdbExport(const QString& file, const QString& table) {
    const QString out = RunProgram(
        QStringLiteral("mdb-export"),
        {QStringLiteral("-H"), QStringLiteral("-Q"), QStringLiteral("-0"), kNull, QStringLiteral("-d"),
         QStringLiteral("\x1f"), QStringLiteral("-R"), QStringLiteral("\x1e"), QStringLiteral("-D"),
         QStringLiteral("%Y-%m-%d %H:%M:%S"), QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"), file, table});
    std::vector<QStringList> rows;
    for (const QString& row : out.split(QChar(0x1e), Qt::SkipEmptyParts))
        rows.push_back(row.split(QChar(0x1f)));
    return rows;
}

// The Jet type of each column as mdb-schema names it: "Text (5)", "Currency".
std::vector<std::pair<QString, QString>> MdbSchemaColumns(const QString& file, const QString& table) {
    const QString out = RunProgram(QStringLiteral("mdb-schema"),
                                   {QStringLiteral("-T"), table, file, QStringLiteral("access")});
    std::vector<std::pair<QString, QString>> columns;
    const QRegularExpression column(QStringLiteral("^\\t\\[(.+)\\]\\t+(.+?),?\\s*$"));
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = column.match(line);
        if (m.hasMatch())
            columns.emplace_back(m.captured(1), m.captured(2));
    }
    return columns;
}

// "PRIMARY KEY (Asset No)", "UNIQUE INDEX IDDESCR (IDDESCR, LINGUA DESC)".
QStringList MdbSchemaIndexes(const QString& file, const QString& table) {
    const QString out = RunProgram(QStringLiteral("mdb-schema"), {QStringLiteral("--indexes"), QStringLiteral("-T"),
                                                                  table, file, QStringLiteral("mysql")});
    QStringList indexes;
    const QRegularExpression index(
        QStringLiteral("^ALTER TABLE `[^`]+` ADD (PRIMARY KEY|UNIQUE INDEX|INDEX)(?: `([^`]+)`)? \\((.*)\\);$"));
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = index.match(line);
        if (m.hasMatch()) {
            QString keys = m.captured(3);
            keys.remove(QLatin1Char('`'));
            indexes << (m.captured(2).isEmpty() ? m.captured(1) + QStringLiteral(" (") + keys + QLatin1Char(')')
                                                : QStringLiteral("%1 %2 (%3)").arg(m.captured(1), m.captured(2), keys));
        }
    }
    return indexes;
}

QJsonObject Sql(const QString& db, const QString& statement) {
    const ToolRun run = Varek({QStringLiteral("sql"), QStringLiteral("--db"), db, statement});
    EXPECT_EQ(run.err, QString());
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

// A value printed by `varek sql` as mdb-export prints it.
QString AsExported(const QJsonObject& v) {
    const QString type = v[QLatin1String("type")].toString();
    const QJsonValue value = v[QLatin1String("value")];
    if (type == QLatin1String("VT_NULL"))
        return kNull;
    if (type == QLatin1String("VT_DATE")) {
        // libmdb formats no day before 30 December 1899 nor after the year
        // 2700: it prints the zeroed date instead.
        const QString iso = value.toString();
        const QString year = iso.left(4);
        if (iso < QLatin1String("1899-12-30") || year > QLatin1String("2700"))
            return QStringLiteral("1900-01-00 00:00:00");
        return QString(iso).replace(QLatin1Char('T'), QLatin1Char(' '));
    }
    if (value.isString())
        return value.toString();
    if (type == QLatin1String("VT_BOOL"))
        return value.toInt() ? QStringLiteral("1") : QStringLiteral("0");
    return QString::number(value.toDouble(), 'g', 16);
}

class ImportTest : public ::testing::Test {
protected:
    ToolRun Import(const QString& source, const QStringList& more = {}) {
        return Varek(QStringList{QStringLiteral("archive"), QStringLiteral("import"), source, m_strTarget} + more);
    }
    QStringList Files() const { return QDir(m_Dir.Path()).entryList(QDir::Files | QDir::Hidden); }

    TempDir m_Dir;
    QString m_strTarget = m_Dir.File(QStringLiteral("archive.db"));
};

}  // namespace

TEST_F(ImportTest, EveryTableRowTypeAndIndexComesOverAsMdbToolsReadThem) {
    // mdb-schema's Jet type, the declared type the archive gets, the variant it reads as.
    struct TypeRow {
        const char* jet;
        const char* declared;
        const char* variant;
    };
    const TypeRow kTypes[] = {
        {"Boolean", "YESNO", "VT_BOOL"},
        {"Byte", "BYTE", "VT_UI1"},
        {"Integer", "SHORT", "VT_I2"},
        {"Long Integer", "LONG", "VT_I4"},
        {"Currency", "CURRENCY REAL", "VT_CY"},
        {"Single", "SINGLE REAL", "VT_R4"},
        {"Double", "DOUBLE", "VT_R8"},
        {"DateTime", "DATETIME REAL", "VT_DATE"},
        {"Memo/Hyperlink (255)", "MEMO TEXT", "VT_BSTR"},
    };
    for (const QString& source : {kJet4, kAce}) {
        SCOPED_TRACE(source.toStdString());
        QFile::remove(m_strTarget);
        const ToolRun run = Import(source, {QStringLiteral("--json")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonArray tables = QJsonDocument::fromJson(run.out.toUtf8()).object()[QLatin1String("tables")].toArray();
        QStringList names;
        for (const QJsonValue& t : tables)
            names << t[QLatin1String("name")].toString();
        EXPECT_EQ(names, MdbTables(source));

        for (const QJsonValue& t : tables) {
            const QString table = t[QLatin1String("name")].toString();
            SCOPED_TRACE(table.toStdString());
            const QJsonObject read = Sql(m_strTarget, QStringLiteral("SELECT * FROM [%1]").arg(table));
            const QJsonArray rows = read[QLatin1String("rows")].toArray();
            const std::vector<QStringList> exported = MdbExport(source, table);
            ASSERT_EQ(static_cast<size_t>(rows.size()), exported.size());
            EXPECT_EQ(t[QLatin1String("rows")].toInt(), rows.size());
            for (qsizetype r = 0; r < rows.size(); ++r) {
                QStringList values;
                for (const QJsonValue& v : rows[r].toArray())
                    values << AsExported(v.toObject());
                EXPECT_EQ(values, exported[static_cast<size_t>(r)]) << "row " << r;
            }

            const auto jetColumns = MdbSchemaColumns(source, table);
            const QJsonArray columns = read[QLatin1String("columns")].toArray();
            ASSERT_EQ(static_cast<size_t>(columns.size()), jetColumns.size());
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const auto& [jetName, jetType] = jetColumns[static_cast<size_t>(c)];
                SCOPED_TRACE((jetName + QStringLiteral(" ") + jetType).toStdString());
                EXPECT_EQ(columns[c][QLatin1String("name")].toString(), jetName);
                QString declared;
                QString variant;
                const QRegularExpressionMatch text = QRegularExpression(QStringLiteral("^Text \\((\\d+)\\)$")).match(jetType);
                if (text.hasMatch()) {
                    declared = QStringLiteral("TEXT(%1)").arg(text.captured(1));
                    variant = QStringLiteral("VT_BSTR");
                }
                for (const TypeRow& type : kTypes) {
                    if (jetType == QLatin1String(type.jet)) {
                        declared = QString::fromUtf8(type.declared);
                        variant = QString::fromUtf8(type.variant);
                    }
                }
                EXPECT_EQ(columns[c][QLatin1String("declared")].toString(), declared);
                for (const QJsonValue& row : rows) {
                    const QString vt = row[c][QLatin1String("type")].toString();
                    if (vt != QLatin1String("VT_NULL")) {
                        EXPECT_EQ(vt, variant);
                    }
                }
            }

            QStringList indexes;
            for (const QJsonValue& i : t[QLatin1String("indexes")].toArray()) {
                QStringList keys;
                for (const QJsonValue& k : i[QLatin1String("columns")].toArray())
                    keys << k.toString();
                indexes << (i[QLatin1String("primary key")].toBool()
                                ? QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", ")))
                                : QStringLiteral("%1 %2 (%3)")
                                      .arg(i[QLatin1String("unique")].toBool() ? QStringLiteral("UNIQUE INDEX")
                                                                               : QStringLiteral("INDEX"),
                                           i[QLatin1String("jet")].toString(), keys.join(QStringLiteral(", "))));
                // The index is in the archive under the name reported.
                const QJsonObject found = Sql(
                    m_strTarget, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND name = '%1'")
                                     .arg(i[QLatin1String("name")].toString()));
                EXPECT_EQ(found[QLatin1String("rows")].toArray().size(), 1)
                    << i[QLatin1String("name")].toString().toStdString();
            }
            EXPECT_EQ(indexes, MdbSchemaIndexes(source, table));
        }
    }
}

TEST_F(ImportTest, DatesKeepTheDayNumberJetStores) {
    // The rows libmdb's own formatting cannot show: before 1899 and in the year 9999.
    ASSERT_EQ(Import(kJet4).exitCode, 0);
    const QJsonArray
        rows = Sql(m_strTarget,
                   QStringLiteral(
                       "SELECT DateTimeCol, TimeCol, ShortTextCol FROM DateTest WHERE IDCol IN (2, 3)"))[QLatin1String("rows")]
                   .toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0][QLatin1String("value")].toString(), QStringLiteral("9999-01-01T00:00:00"));
    EXPECT_EQ(rows[1][0][QLatin1String("value")].toString(), QStringLiteral("1898-01-01T00:00:00"));
    EXPECT_EQ(rows[1][1][QLatin1String("value")].toString(), QStringLiteral("1900-01-01T00:00:00"));
}

TEST_F(ImportTest, AnImportedPrimaryKeyServesASeekByJetsIndexName) {
    ASSERT_EQ(Import(kAce).exitCode, 0);
    ADOConn conn;
    ASSERT_EQ(conn.Open(m_strTarget).message, QString());
    ADORecSet rs(&conn);
    rs.Open(adOpenKeyset, QStringLiteral("SELECT * FROM [Asset Items]"), adLockReadOnly, adCmdText);
    rs.SetIndex(QStringLiteral("Asset Items_PrimaryKey"));
    EXPECT_EQ(rs.Seek(CVariant::Bstr(QStringLiteral("30053")), adSeekFirstEQ), S_OK);
    EXPECT_EQ(Describe(rs.GetFieldValue(QStringLiteral("Model"))), QStringLiteral("VT_BSTR 'WideSpan'"));
    EXPECT_EQ(Describe(rs.GetFieldValue(QStringLiteral("Cost"))), QStringLiteral("VT_CY 5500000"));
}

TEST_F(ImportTest, BadInputAndFailuresLeaveNothingBehind) {
    const QString text = m_Dir.Write(QStringLiteral("notes.mdb"), QByteArrayLiteral("not an Access file at all"));
    QFile::copy(kAce, m_Dir.File(QStringLiteral("cut.accdb")));
    {
        QFile cut(m_Dir.File(QStringLiteral("cut.accdb")));
        ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
        // The catalog and the table's definition stay, its data pages go.
        cut.resize(cut.size() / 2);
    }
    const QString existing = m_Dir.Write(QStringLiteral("existing.db"), QByteArrayLiteral("keep me"));
    struct FailureCase {
        const char* name;
        QString source;
        QString target;
        int exitCode;
        QString err;
    };
    const FailureCase kFailures[] = {
        {"no such source", m_Dir.File(QStringLiteral("missing.mdb")), m_strTarget, 2,
         m_Dir.File(QStringLiteral("missing.mdb")) + QStringLiteral(": no such file")},
        {"not an Access file", text, m_strTarget, 2, text + QStringLiteral(": not an Access database (.mdb or .accdb)")},
        {"the target exists", kAce, existing, 2, existing + QStringLiteral(": already exists (--replace overwrites it)")},
        {"a file cut short", m_Dir.File(QStringLiteral("cut.accdb")), m_strTarget, 1, QString()},
    };
    const QStringList before = Files();
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Varek({QStringLiteral("archive"), QStringLiteral("import"), c.source, c.target});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        if (!c.err.isEmpty()) {
            EXPECT_EQ(run.err, QStringLiteral("varek archive: ") + c.err + QLatin1Char('\n'));
        }
        EXPECT_EQ(Files(), before);
    }
    QFile keep(existing);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArrayLiteral("keep me"));
    keep.close();

    const ToolRun replaced = Varek(
        {QStringLiteral("archive"), QStringLiteral("import"), kAce, existing, QStringLiteral("--replace")});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_EQ(
        Sql(existing,
            QStringLiteral("SELECT COUNT(*) FROM [Asset Items]"))[QLatin1String("rows")][0][0][QLatin1String("value")]
            .toInt(),
        65);
}

TEST_F(ImportTest, AnImportStoppedHalfwayLeavesNoArchive) {
    const QStringList before = Files();
    varek::import::ImportOptions options;
    QString temporary;
    options.temporaryFile = [&](const QString& path) {
        if (!path.isEmpty())
            temporary = path;
    };
    options.progress = [&](const QString&, int64_t, int64_t) {
        // The archive is being written beside the target, under another name.
        EXPECT_TRUE(QFile::exists(temporary));
        EXPECT_FALSE(QFile::exists(m_strTarget));
        return false;
    };
    const varek::import::ImportResult r = varek::import::ImportAccessFile(kAce, m_strTarget, options);
    EXPECT_EQ(r.outcome, varek::import::Outcome::Failed);
    EXPECT_EQ(r.message, QStringLiteral("the import was stopped; nothing was written"));
    EXPECT_FALSE(temporary.isEmpty());
    EXPECT_EQ(Files(), before);
}

TEST_F(ImportTest, AKilledImportNeverLeavesAPartialArchive) {
    // Killed at ever later moments: the target is either absent or whole.
    bool finished = false;
    for (int delayMs = 0; !finished && delayMs < 400; delayMs += 2) {
        QFile::remove(m_strTarget);
        QProcess p;
        p.start(QStringLiteral(VAREK_TOOL), {QStringLiteral("archive"), QStringLiteral("import"), kAce, m_strTarget});
        ASSERT_TRUE(p.waitForStarted());
        p.waitForFinished(delayMs);
        finished = p.state() == QProcess::NotRunning;
        p.kill();
        p.waitForFinished();
        if (QFile::exists(m_strTarget)) {
            EXPECT_EQ(Sql(m_strTarget, QStringLiteral("SELECT COUNT(*) FROM [Asset Items]"))[QLatin1String("rows")][0]
                                                                                            [0][QLatin1String("value")]
                                                                                                .toInt(),
                      65)
                << "killed after " << delayMs << " ms";
        }
    }
    EXPECT_TRUE(finished);
}

TEST_F(ImportTest, SavedQueriesGiveTheRowsTheirJetTextAsksFor) {
    const ToolRun run = Import(kAce, {QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList imported;
    for (const QJsonValue& q : QJsonDocument::fromJson(run.out.toUtf8()).object()[QLatin1String("queries")].toArray()) {
        EXPECT_EQ(q[QLatin1String("status")].toString(), QStringLiteral("imported"))
            << q[QLatin1String("reason")].toString().toStdString();
        imported << q[QLatin1String("name")].toString();
    }
    QStringList listed = RunProgram(QStringLiteral("mdb-queries"), {QStringLiteral("-1"), kAce})
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    imported.sort();
    listed.sort();
    EXPECT_EQ(imported, listed);

    // The oracle: the table's rows as mdb-export gives them, filtered and
    // summed here as each query's design says.
    const std::vector<QStringList> items = MdbExport(kAce, QStringLiteral("Asset Items"));
    enum { kNo = 0, kCategory = 1, kMake = 2, kModel = 3, kOwner = 5, kCost = 8 };
    const auto query = [&](const QString& name) {
        ADOConn conn;
        EXPECT_EQ(conn.Open(m_strTarget).message, QString());
        ADORecSet rs(&conn);
        rs.OpenQuery(adOpenKeyset, name, nullptr, adLockReadOnly);
        std::vector<std::vector<CVariant>> rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::vector<CVariant> row;
            for (size_t i = 0; i < rs.Columns().size(); ++i)
                row.push_back(rs.GetFieldValue(static_cast<int32_t>(i)));
            rows.push_back(row);
        }
        return rows;
    };

    QStringList hardware;
    for (const QStringList& item : items) {
        if (item[kCategory] == QLatin1String("Computer Hardware"))
            hardware << item[kOwner] + QLatin1Char('|') + item[kNo];
    }
    QStringList owners;
    QStringList got;
    for (const auto& row : query(QStringLiteral("qryComputerHardwareInOwnerOrder"))) {
        owners << row[1].bstrVal;
        got << row[1].bstrVal + QLatin1Char('|') + row[0].bstrVal;
    }
    QStringList sortedOwners = owners;
    std::stable_sort(sortedOwners.begin(), sortedOwners.end());
    EXPECT_EQ(owners, sortedOwners);
    hardware.sort();
    got.sort();
    EXPECT_EQ(got, hardware);

    std::map<QString, double> sums;
    for (const QStringList& item : items)
        sums[item[kOwner] + QLatin1Char('|') + item[kCategory]] += item[kCost].toDouble();
    const auto summed = query(QStringLiteral("qryCostsSummedByOwner"));
    EXPECT_EQ(summed.size(), sums.size());
    for (const auto& row : summed) {
        const QString key = row[0].bstrVal + QLatin1Char('|') + row[1].bstrVal;
        SCOPED_TRACE(key.toStdString());
        ASSERT_EQ(sums.count(key), 1u);
        EXPECT_NEAR(row[2].dblVal, sums[key], 1e-6);
    }

    const auto gst = query(QStringLiteral("qryGSTCalculations"));
    ASSERT_EQ(gst.size(), items.size());
    for (size_t r = 0; r < gst.size(); ++r) {
        const double cost = static_cast<double>(gst[r][4].cyVal) / 10000;
        EXPECT_DOUBLE_EQ(gst[r][5].dblVal, cost / 1.22);
        EXPECT_DOUBLE_EQ(gst[r][6].dblVal, cost - cost / 1.22);
    }
    EXPECT_EQ(query(QStringLiteral("~sq_ffrmAssetInventory")).size(), items.size());
}

// Each Jet construct of drawing archives' queries, translated and run on a
// small archive; and what is left out, with its reason.
TEST(JetQueryTest, JetConstructsRunAsJetRunsThem) {
    TempDir dir;
    ADOConn conn;
    ASSERT_EQ(conn.Open(NewDatabase(dir, QStringLiteral(R"sql(
        CREATE TABLE D (ID LONG, NAME TEXT(20) COLLATE NOCASE, STANDARD YESNO, X DOUBLE, DAY DATETIME REAL, CAT LONG);
        INSERT INTO D VALUES (1, 'Coil A', -1, 2.5, 44532.0, 1), (2, 'coil b', 0, 3.5, 44533.5, 1),
                             (3, 'Sezione', 0, NULL, 36526.0, 2);
        CREATE TABLE C (CAT LONG, DESCR TEXT(20));
        INSERT INTO C VALUES (1, 'Batterie'), (3, 'Vuota');
    )sql")))
                  .message,
              QString());
    const std::map<QString, QStringList> columns = {
        {QStringLiteral("d"),
         {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("STANDARD"), QStringLiteral("X"),
          QStringLiteral("DAY"), QStringLiteral("CAT")}},
        {QStringLiteral("c"), {QStringLiteral("CAT"), QStringLiteral("DESCR")}},
    };
    using varek::import::JetQueryParts;
    const auto select = [](QStringList expressions, QString where = {}) {
        JetQueryParts q;
        q.tables.push_back({QStringLiteral("D"), QString(), QString()});
        for (const QString& e : expressions)
            q.columns.push_back({e, QString()});
        q.where = std::move(where);
        q.orderBy.push_back({QStringLiteral("[D].[ID]"), false});
        return q;
    };
    JetQueryParts parameters = select({QStringLiteral("ID")},
                                      QStringLiteral("[CAT] = [Category] AND ID >= [From id] AND ID <= [Last]"));
    parameters.parameters = {QStringLiteral("From id"), QStringLiteral("Category")};
    JetQueryParts join;
    join.tables = {{QStringLiteral("D"), QString(), QString()}, {QStringLiteral("C"), QStringLiteral("K"), QString()}};
    join.columns = {{QStringLiteral("[D].[ID]"), QString()},
                    {QStringLiteral("Nz([K].[DESCR], \"-\")"), QStringLiteral("Cat")}};
    join.joins = {{QStringLiteral("D"), QStringLiteral("K"), QStringLiteral("[D].[CAT] = [K].[CAT]"), 2}};
    join.orderBy = {{QStringLiteral("[D].[ID]"), true}};
    JetQueryParts grouped;
    grouped.tables = {{QStringLiteral("D"), QString(), QString()}};
    grouped.columns = {{QStringLiteral("[CAT]"), QString()}, {QStringLiteral("Count(*)"), QStringLiteral("N")}};
    grouped.groupBy = {QStringLiteral("[CAT]")};
    grouped.having = QStringLiteral("Count(*) > 1");
    JetQueryParts top = select({QStringLiteral("ID")});
    top.orderBy.clear();
    top.flags = 0x10 | 0x08;
    top.top = QStringLiteral("2");
    JetQueryParts topOrdered = select({QStringLiteral("ID")});
    topOrdered.flags = 0x10;
    topOrdered.top = QStringLiteral("1");
    JetQueryParts update = select({QStringLiteral("ID")});
    update.type = 4;

    struct QueryCase {
        const char* name;
        JetQueryParts query;
        std::vector<CVariant> arguments;
        QString rows;  // every value of every row, described, rows joined by " / "
        QStringList parameters;
        QString reason;  // left out: why
    };
    const QueryCase kCases[] = {
        {"declared parameters first, then the others as they appear",
         parameters,
         {CVariant::I4(2), CVariant::I4(1), CVariant::I4(3)},
         QStringLiteral("VT_I4 2"),
         {QStringLiteral("From id"), QStringLiteral("Category"), QStringLiteral("Last")},
         QString()},
        {"True, Yes and -1",
         select({QStringLiteral("ID")}, QStringLiteral("STANDARD = True OR STANDARD = Yes")),
         {},
         QStringLiteral("VT_I4 1"),
         {},
         QString()},
        {"a #date# literal against a Date/Time column",
         select({QStringLiteral("ID")}, QStringLiteral("DAY >= #12/3/2021#")),
         {},
         QStringLiteral("VT_I4 2"),
         {},
         QString()},
        {"an ISO #date# with its time",
         select({QStringLiteral("ID")}, QStringLiteral("DAY = #2021-12-03 12:00:00#")),
         {},
         QStringLiteral("VT_I4 2"),
         {},
         QString()},
        {"IIf, Nz and &",
         select({QStringLiteral("IIf([STANDARD], \"std\", \"no\") & \"-\" & Nz([X], 0)")}),
         {},
         QStringLiteral("VT_BSTR 'std-2.5' / VT_BSTR 'no-3.5' / VT_BSTR 'no-0'"),
         {},
         QString()},
        {"CInt and CLng round half to even",
         select({QStringLiteral("CInt([X])"), QStringLiteral("CLng(-[X])")}, QStringLiteral("X Is Not Null")),
         {},
         QStringLiteral("VT_I4 2 VT_I4 -2 / VT_I4 4 VT_I4 -4"),
         {},
         QString()},
        {"CDbl, CCur and CStr",
         select({QStringLiteral("CDbl([ID]) / 2"), QStringLiteral("CCur(1.23456)"), QStringLiteral("CStr([ID]) & \"x\"")},
                QStringLiteral("ID = 1")),
         {},
         QStringLiteral("VT_R8 0.5 VT_R8 1.2345999999999999 VT_BSTR '1x'"),
         {},
         QString()},
        {"Like with * and ?, without regard to case",
         select({QStringLiteral("ID")}, QStringLiteral("[NAME] Like \"coil ?*\"")),
         {},
         QStringLiteral("VT_I4 1 / VT_I4 2"),
         {},
         QString()},
        {"Between",
         select({QStringLiteral("ID")}, QStringLiteral("[X] Between 3 And 4")),
         {},
         QStringLiteral("VT_I4 2"),
         {},
         QString()},
        {"a left join with an alias, newest first",
         join,
         {},
         QStringLiteral("VT_I4 3 VT_BSTR '-' / VT_I4 2 VT_BSTR 'Batterie' / VT_I4 1 VT_BSTR 'Batterie'"),
         {},
         QString()},
        {"GROUP BY and HAVING", grouped, {}, QStringLiteral("VT_I4 1 VT_I4 2"), {}, QString()},
        {"TOP n, DISTINCTROW of one table", top, {}, QStringLiteral("VT_I4 1 / VT_I4 2"), {}, QString()},
        {"TOP n with ORDER BY",
         topOrdered,
         {},
         QString(),
         {},
         QStringLiteral("TOP n with ORDER BY, which keeps the rows that tie with the last")},
        {"an action query", update, {}, QString(), {}, QStringLiteral("an update query: the library only reads")},
        {"a function of no translation",
         select({QStringLiteral("Format([DAY], \"yyyy\")")}),
         {},
         QString(),
         {},
         QStringLiteral("uses the function Format")},
        {"Like with a character class",
         select({QStringLiteral("ID")}, QStringLiteral("[NAME] Like \"[AB]*\"")),
         {},
         QString(),
         {},
         QStringLiteral("Like with a pattern of %, _, # or [ ]")},
    };
    for (const QueryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const varek::import::Translation t = varek::import::TranslateQuery(c.query, columns);
        EXPECT_EQ(t.reason, c.reason);
        EXPECT_EQ(t.ok, c.reason.isEmpty());
        if (!t.ok)
            continue;
        EXPECT_EQ(t.parameters, c.parameters);
        ADORecSet rs(&conn);
        rs.OpenBound(adOpenKeyset, t.sql, c.arguments, adLockReadOnly);
        EXPECT_TRUE(rs.IsOpen()) << t.sql.toStdString();
        QStringList rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList values;
            for (size_t i = 0; i < rs.Columns().size(); ++i)
                values << Describe(rs.GetFieldValue(static_cast<int32_t>(i)));
            rows << values.join(QLatin1Char(' '));
        }
        EXPECT_EQ(rows.join(QStringLiteral(" / ")), c.rows) << t.sql.toStdString();
    }
}

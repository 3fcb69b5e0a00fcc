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
#include "fixtures/Archives.h"
#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"

namespace {

const QString kJet4 = QStringLiteral(VAREK_JET_DATA "/DateTestDatabase.mdb");
const QString kAce = QStringLiteral(VAREK_JET_DATA "/ASampleDatabase.accdb");
const QString kNull = QStringLiteral("<NULL>");

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList MdbTables(const QString& file) {
    return Run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every row of the table as mdb-export gives it: NULL as <NULL>, dates as
// "YYYY-MM-DD hh:mm:ss", currency with its four decimals.
std::vector<QStringList> MdbExport(const QString& file, const QString& table) {
    const QString out = Run(QStringLiteral("mdb-export"),
                            {QStringLiteral("-H"), QStringLiteral("-Q"), QStringLiteral("-0"), kNull,
                             QStringLiteral("-d"), QStringLiteral("\x1f"), QStringLiteral("-R"), QStringLiteral("\x1e"),
                             QStringLiteral("-D"), QStringLiteral("%Y-%m-%d %H:%M:%S"), QStringLiteral("-T"),
                             QStringLiteral("%Y-%m-%d %H:%M:%S"), file, table});
    std::vector<QStringList> rows;
    for (const QString& row : out.split(QChar(0x1e), Qt::SkipEmptyParts))
        rows.push_back(row.split(QChar(0x1f)));
    return rows;
}

// The Jet type of each column as mdb-schema names it: "Text (5)", "Currency".
std::vector<std::pair<QString, QString>> MdbSchemaColumns(const QString& file, const QString& table) {
    const QString out = Run(QStringLiteral("mdb-schema"), {QStringLiteral("-T"), table, file, QStringLiteral("access")});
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
    const QString out = Run(QStringLiteral("mdb-schema"),
                            {QStringLiteral("--indexes"), QStringLiteral("-T"), table, file, QStringLiteral("mysql")});
    QStringList indexes;
    const QRegularExpression index(QStringLiteral("^ALTER TABLE `[^`]+` ADD (PRIMARY KEY|UNIQUE INDEX|INDEX)(?: `([^`]+)`)? \\((.*)\\);$"));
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
        {"Boolean", "YESNO", "VT_BOOL"},          {"Byte", "BYTE", "VT_UI1"},
        {"Integer", "SHORT", "VT_I2"},            {"Long Integer", "LONG", "VT_I4"},
        {"Currency", "CURRENCY REAL", "VT_CY"},   {"Single", "SINGLE REAL", "VT_R4"},
        {"Double", "DOUBLE", "VT_R8"},            {"DateTime", "DATETIME REAL", "VT_DATE"},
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
                    if (vt != QLatin1String("VT_NULL"))
                        EXPECT_EQ(vt, variant);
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
                const QJsonObject found = Sql(m_strTarget, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND name = '%1'")
                                                               .arg(i[QLatin1String("name")].toString()));
                EXPECT_EQ(found[QLatin1String("rows")].toArray().size(), 1) << i[QLatin1String("name")].toString().toStdString();
            }
            EXPECT_EQ(indexes, MdbSchemaIndexes(source, table));
        }
    }
}

TEST_F(ImportTest, DatesKeepTheDayNumberJetStores) {
    // The rows libmdb's own formatting cannot show: before 1899 and in the year 9999.
    ASSERT_EQ(Import(kJet4).exitCode, 0);
    const QJsonArray rows =
        Sql(m_strTarget, QStringLiteral("SELECT DateTimeCol, TimeCol, ShortTextCol FROM DateTest WHERE IDCol IN (2, 3)"))
            [QLatin1String("rows")].toArray();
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
        if (!c.err.isEmpty())
            EXPECT_EQ(run.err, QStringLiteral("varek archive: ") + c.err + QLatin1Char('\n'));
        EXPECT_EQ(Files(), before);
    }
    QFile keep(existing);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArrayLiteral("keep me"));
    keep.close();

    const ToolRun replaced = Varek({QStringLiteral("archive"), QStringLiteral("import"), kAce, existing, QStringLiteral("--replace")});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_EQ(Sql(existing, QStringLiteral("SELECT COUNT(*) FROM [Asset Items]"))[QLatin1String("rows")][0][0]
                  [QLatin1String("value")].toInt(),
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
            EXPECT_EQ(Sql(m_strTarget, QStringLiteral("SELECT COUNT(*) FROM [Asset Items]"))[QLatin1String("rows")][0][0]
                          [QLatin1String("value")].toInt(),
                      65)
                << "killed after " << delayMs << " ms";
        }
    }
    EXPECT_TRUE(finished);
}

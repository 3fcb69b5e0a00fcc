#include "Archives.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCryptographicHash>

#include "varek/data/ArchiveWriter.h"

using varek::data::CreateArchive;
using varek::data::LoadArchive;
using varek::data::Status;

const char* const kThreeDrawings = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'CAT1/'), (2, 'Sezioni', 'CAT2/');
INSERT INTO [ARCHIVIO DISEGNI]
    (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, NOMEFILEATTACCHI, IDCLIENTE, STANDARD, BORDOALTO, [ORDER], OFFSETX, OFFSETY, SIZEX)
VALUES (7, 1, 'Coil A', 'BAT-PA-R4-A2.bmp', NULL, NULL, 0, 0, 2, 10, 20, 300),
       (8, 1, 'Coil B', 'BAT-B.bmp', 'B.pdf', 5, -1, -1, 1, 0, 0, 400),
       (9, 1, 'Coil C', 'BAT-C.bmp', NULL, 0, 0, 0, 3, 0, 0, 500),
       (20, 2, 'Section', 'SEZ.bmp', NULL, NULL, -1, 0, 1, 0, 0, 200);
INSERT INTO OPZIONI VALUES (3, 'Orizzontale', 1), (4, 'Verticale', 2), (5, 'Sezione', 3);
INSERT INTO [OPZIONI PER DISEGNO] VALUES (7, 3), (8, 3), (9, 4), (20, 5);
INSERT INTO [OPZIONI COSTRUTTIVE PER DISEGNO] (IDIMG, IDIMG1CIRC, PIASTREEST, SEPARATORE) VALUES (8, 7, -1, -1);
)sql";

QString NewArchive(const TempDir& dir, const QString& rows, const QString& name) {
    const QString path = dir.File(name);
    const Status created = CreateArchive(path);
    EXPECT_EQ(created.message, QString());
    const Status loaded = LoadArchive(path, {{QStringLiteral("rows.sql"), rows}});
    EXPECT_EQ(loaded.message, QString());
    return path;
}

QString NewDatabase(const TempDir& dir, const QString& sql, const QString& name) {
    // SQLite reads an empty file as an empty database.
    const QString path = dir.Write(name, QByteArray());
    const Status loaded = LoadArchive(path, {{QStringLiteral("database.sql"), sql}});
    EXPECT_EQ(loaded.message, QString());
    return path;
}

QString Describe(const CVariant& v) {
    switch (v.vt) {
    case VT_EMPTY: return QStringLiteral("VT_EMPTY");
    case VT_NULL: return v.bytes == 0 ? QStringLiteral("VT_NULL") : QStringLiteral("VT_NULL with value bytes");
    case VT_I2: return QStringLiteral("VT_I2 %1").arg(v.iVal);
    case VT_I4: return QStringLiteral("VT_I4 %1").arg(v.lVal);
    case VT_R8: return QStringLiteral("VT_R8 %1").arg(v.dblVal, 0, 'g', 17);
    case VT_BSTR: return QStringLiteral("VT_BSTR '%1'").arg(v.bstrVal);
    case VT_ERROR: return QStringLiteral("VT_ERROR %1").arg(v.scode);
    case VT_BOOL: return QStringLiteral("VT_BOOL %1").arg(v.boolVal);
    }
    return QStringLiteral("vt %1").arg(static_cast<int>(v.vt));
}

QStringList Walk(ADORecSet& rs) {
    QStringList values;
    for (; !rs.IsEOF(); rs.MoveNext())
        values << Describe(rs.GetFieldValue(0));
    return values;
}

QStringList Snapshot(const QString& folder) {
    QStringList files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        QFile f(dir.filePath(name));
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        files << name + QLatin1Char(' ') +
                     QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    }
    return files;
}

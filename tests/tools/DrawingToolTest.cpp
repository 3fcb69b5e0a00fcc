#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fixtures/Archives.h"
#include "fixtures/TempDir.h"
#include "fixtures/Tool.h"

namespace {

// One coil drawing (category 1) with two parametric dimensions, and its
// bitmap for three circuits; calculation 5 stores a value.
const char* const kArchive = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'COIL/');
INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD, OFFSETX, OFFSETY, SIZEX)
VALUES (7, 1, 'Coil', 'BAT-PA-R4-A2.bmp', -1, 0, 0, 400);
INSERT INTO [QUOTE PARAMETRICHE] (IDQUOTEPAR, IDIMG, IDQUOTEDIS, VARIABILE, IDMISURASTD, POSX, POSY, ORIENTAMENTO,
                                  EXPR, TYPE, VALSTD, [ORDER])
VALUES (1, 7, 100, 0, 0, 100, 100, 0, NULL, 0, 0, 1),
       (2, 7, 101, 0, 17, 300, 250, 1, NULL, 1, 0, 2);
INSERT INTO QUOTE VALUES (5, 1, 100, 1250, NULL);
)sql";

class DrawingToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Db = NewArchive(m_Dir, QString::fromUtf8(kArchive));
        m_Dir.WriteBitmap(QStringLiteral("COIL/BAT-PA-3CIRC-R4-A2.bmp"), 800, 500, Qt::white);
        m_Base = m_Dir.Path() + QLatin1Char('/');
    }

    QStringList Common() const {
        return {QStringLiteral("--db"), m_Db, QStringLiteral("--bitmaps"), m_Base, QStringLiteral("--category"),
                QStringLiteral("1"), QStringLiteral("--geom"), QStringLiteral("CircuitiPA=3")};
    }

    TempDir m_Dir;
    QString m_Db;
    QString m_Base;
};

}  // namespace

TEST_F(DrawingToolTest, ResolveNamesWhatWasTriedAndLoaded) {
    const ToolRun r = Varek(QStringList{QStringLiteral("resolve")} + Common() +
                            QStringList{QStringLiteral("--opt"), QStringLiteral("BacinellaPiana=1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("set")].toBool(), true);
    EXPECT_EQ(o[QStringLiteral("result")].toBool(), false);
    EXPECT_EQ(o[QStringLiteral("IDDisegno")].toInt(), -1) << "no placeholder in the folder";
    const QJsonArray tried = o[QStringLiteral("tried")].toArray();
    ASSERT_EQ(tried.size(), 2);
    EXPECT_EQ(tried[0].toString(), m_Base + QStringLiteral("COIL/BAT-PA-3CIRC-R4-BAC-A2.bmp"));
    EXPECT_EQ(tried[1].toString(), m_Base + QStringLiteral("COIL/BAT-PA-3CIRC-R4-BAC-A1.bmp"));
    EXPECT_TRUE(o[QStringLiteral("file")].isNull());
    EXPECT_TRUE(o[QStringLiteral("refused")].isNull()) << "the archive read as asked";
    EXPECT_EQ(o[QStringLiteral("options")].toObject()[QStringLiteral("BacinellaPiana")].toInt(), 1);
    EXPECT_TRUE(r.out.toUtf8().startsWith("{\"set\": true, \"result\": false, \"IDDisegno\": -1, \"IDOpzione\": -1, \"tried\": ["));
}

TEST_F(DrawingToolTest, ValuesAfterTheHostsCalls) {
    const ToolRun r = Varek(QStringList{QStringLiteral("values")} + Common() +
                            QStringList{QStringLiteral("--calc"), QStringLiteral("5"), QStringLiteral("--stored"),
                                        QStringLiteral("--measure"), QStringLiteral("17=12.96")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("placement")].toObject()[QStringLiteral("SizeX")].toInt(), 400);
    const QJsonArray dims = o[QStringLiteral("dims")].toArray();
    ASSERT_EQ(dims.size(), 2);
    EXPECT_EQ(dims[0].toObject()[QStringLiteral("Valore")].toDouble(), 1250) << "the stored value";
    EXPECT_EQ(dims[0].toObject()[QStringLiteral("drawn")].toString(), QStringLiteral("1250"));
    EXPECT_EQ(dims[1].toObject()[QStringLiteral("Valore")].toDouble(), 12.96);
    EXPECT_EQ(dims[1].toObject()[QStringLiteral("drawn")].toString(), QStringLiteral("13.0"));
    EXPECT_EQ(dims[0].toObject().size(), 24) << "every field and the drawn text";
}

TEST_F(DrawingToolTest, RenderToEachFormat) {
    const QStringList values{QStringLiteral("--calc"), QStringLiteral("5"), QStringLiteral("--stored"),
                             QStringLiteral("--measure"), QStringLiteral("17=12.96")};
    const QString png = m_Dir.File(QStringLiteral("out.png"));
    ToolRun r = Varek(QStringList{QStringLiteral("render")} + Common() + values +
                      QStringList{QStringLiteral("--width"), QStringLiteral("400"), QStringLiteral("-o"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(400, 250));
    // "1250" at 100, 100 of the bitmap, drawn at half size: ink right of
    // and below 50, 50; nothing above or left of it.
    bool ink = false;
    for (int y = 50; y < 66; ++y)
        for (int x = 50; x < 80; ++x)
            ink = ink || qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);
    for (int x = 40; x < 80; ++x)
        EXPECT_EQ(qGray(image.pixel(x, 48)), 255);

    const QString svg = m_Dir.File(QStringLiteral("out.svg"));
    r = Varek(QStringList{QStringLiteral("render")} + Common() + values + QStringList{QStringLiteral("-o"), svg});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svgText = svgFile.readAll();
    EXPECT_TRUE(svgText.contains(">1250</text>")) << "values stay text";
    EXPECT_TRUE(svgText.contains(">13.0</text>"));
    EXPECT_TRUE(svgText.contains("<image")) << "over the bitmap";

    const QString pdf = m_Dir.File(QStringLiteral("out.pdf"));
    r = Varek(QStringList{QStringLiteral("render")} + Common() + values + QStringList{QStringLiteral("-o"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdfFile.readAll();
    EXPECT_TRUE(pdfBytes.startsWith("%PDF"));
    EXPECT_TRUE(pdfBytes.contains("/Subtype /Image"));
    EXPECT_TRUE(pdfBytes.contains("/Width 800")) << "the bitmap at its own resolution";
    EXPECT_TRUE(pdfBytes.contains("LiberationSans")) << "text in an embedded font";

    r = Varek(QStringList{QStringLiteral("render")} + Common() + QStringList{QStringLiteral("-o"), m_Dir.File(QStringLiteral("x.gif"))});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("varek render: -o: the file must end in .png, .pdf or .svg: ") +
                                   m_Dir.File(QStringLiteral("x.gif")));
}

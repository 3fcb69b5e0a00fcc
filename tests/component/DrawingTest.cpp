#include <gtest/gtest.h>

#include "fixtures/Archives.h"
#include "fixtures/Component.h"
#include "fixtures/TempDir.h"
#include "varek/data/Connection.h"

namespace {

// Coils in category 1 ("COIL/"), sections in category 2 ("SEC-2/", a dash
// in the folder), and an empty category 3.
const char* const kArchive = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Batterie', 'COIL/'), (2, 'Sezioni', 'SEC/'), (3, 'Vuota', 'E/'),
                             (4, 'Senza standard', 'NS/');
INSERT INTO [ARCHIVIO DISEGNI]
    (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, NOMEFILEATTACCHI, IDCLIENTE, STANDARD, OFFSETX, OFFSETY, SIZEX)
VALUES (7, 1, 'Coil', 'BAT-PA-R4-A2.bmp', 'bat.pdf', 0, -1, 10, 20, 300),
       (8, 1, 'Coil plates', 'K-EST-A1.bmp', NULL, 5, 0, 0, 0, 400),
       (9, 1, 'Channel', 'BAT-PA-R4-A1.bmp', NULL, NULL, 0, 0, 0, 500),
       (20, 2, 'Section', 'SEZ.bmp', NULL, NULL, -1, 0, 0, 200),
       (21, 2, 'Section plates', 'SEZP.bmp', NULL, NULL, 0, 0, 0, 200),
       (40, 4, 'Plain', 'P.bmp', NULL, NULL, 0, 0, 0, 100);
INSERT INTO OPZIONI VALUES (3, 'Orizzontale', 1), (5, 'Sezione', 2);
INSERT INTO [OPZIONI PER DISEGNO] VALUES (7, 3), (20, 5), (21, 3);
INSERT INTO [OPZIONI COSTRUTTIVE PER DISEGNO] (IDIMG, IDIMG1CIRC, PIASTREEST) VALUES (21, 20, -1);
)sql";

// An archive of kArchive in a folder of its own, which is also the base
// folder of the bitmaps, and a component on it in coil mode. Every
// category folder has its placeholder unless told otherwise.
struct Archive {
    explicit Archive(bool placeholders = true) {
        EXPECT_TRUE(conn.Open(NewArchive(dir, QString::fromUtf8(kArchive))).ok());
        if (placeholders) {
            for (const char* folder : {"COIL/", "SEC/", "E/", "NS/"})
                Put(QLatin1String(folder) + QStringLiteral("CONFIGURATION NOT AVAILABLE.bmp"));
        }
        component = std::make_unique<TestComponent>(&conn, &conn, &conn, &g);
        component->m_strPath = dir.Path() + QLatin1Char('/');
        component->m_pOpzioni = &options;
        component->m_nModo = 1;
    }

    // A small bitmap at name below the base folder; a file that is no
    // bitmap when bitmap is false.
    void Put(const QString& name, bool bitmap = true) const {
        if (!bitmap) {
            dir.Write(name, "not a bitmap");
            return;
        }
        dir.WriteBitmap(name, 8, 6, Qt::black);
    }

    QString Base(const QString& name) const { return dir.Path() + QLatin1Char('/') + name; }
    QStringList Base(const QStringList& names) const {
        QStringList full;
        for (const QString& n : names)
            full << Base(n);
        return full;
    }

    TempDir dir;
    ADOConn conn;
    geom g;
    SOpzioniDisegno options;
    std::unique_ptr<TestComponent> component;
};

}  // namespace

TEST(LoadDrawingTest, TheSearchForABitmapFile) {
    struct Case {
        const char* name;
        int32_t drawing;
        bool withoutDims;
        int32_t circuits;
        bool channel;
        QStringList files;      // present in the archive's folders
        bool notABitmap;        // the first of them is no bitmap
        QStringList tried;
        const char* loaded;     // "" for none
        bool result;
        int32_t idAfter;
        bool available;
    };
    const Case kCases[] = {
        {"the composed name", 7, false, 3, false, {"COIL/BAT-PA-3CIRC-R4-A2.bmp"}, false,
         {"COIL/BAT-PA-3CIRC-R4-A2.bmp"}, "COIL/BAT-PA-3CIRC-R4-A2.bmp", true, 7, true},
        {"then the A1 arrangement", 7, false, 3, false, {"COIL/BAT-PA-3CIRC-R4-A1.bmp"}, false,
         {"COIL/BAT-PA-3CIRC-R4-A2.bmp", "COIL/BAT-PA-3CIRC-R4-A1.bmp"}, "COIL/BAT-PA-3CIRC-R4-A1.bmp", true, 7, true},
        {"then the placeholder", 7, false, 3, false, {"COIL/CONFIGURATION NOT AVAILABLE.bmp"}, false,
         {"COIL/BAT-PA-3CIRC-R4-A2.bmp", "COIL/BAT-PA-3CIRC-R4-A1.bmp"}, "COIL/CONFIGURATION NOT AVAILABLE.bmp",
         false, 7, false},
        {"no placeholder either", 7, false, 3, false, {}, false,
         {"COIL/BAT-PA-3CIRC-R4-A2.bmp", "COIL/BAT-PA-3CIRC-R4-A1.bmp"}, "", false, -1, false},
        {"without dimensions: -NQ dropped after A1", 7, true, 1, false, {"COIL/BAT-PA-R4-A1.bmp"}, false,
         {"COIL/BAT-PA-R4-NQ-A2.bmp", "COIL/BAT-PA-R4-NQ-A1.bmp", "COIL/BAT-PA-R4-A1.bmp"}, "COIL/BAT-PA-R4-A1.bmp",
         true, 7, true},
        {"channel: -BCA dropped last", 9, false, 1, true, {"COIL/BAT-PA-R4-A1.bmp"}, false,
         {"COIL/BAT-PA-R4-BCA-A1.bmp", "COIL/BAT-PA-R4-A1.bmp"}, "COIL/BAT-PA-R4-A1.bmp", true, 9, true},
        {"a file that is no bitmap", 9, false, 1, false, {"COIL/BAT-PA-R4-A1.bmp"}, true,
         {"COIL/BAT-PA-R4-A1.bmp"}, "", true, -1, true},
        {"an unknown drawing falls back to the standard row", 99, false, 3, false, {"COIL/BAT-PA-3CIRC-R4-A2.bmp"},
         false, {"COIL/BAT-PA-3CIRC-R4-A2.bmp"}, "COIL/BAT-PA-3CIRC-R4-A2.bmp", true, 99, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Archive a(false);
        for (qsizetype i = 0; i < c.files.size(); ++i)
            a.Put(c.files[i], !(c.notABitmap && i == 0));
        a.g.CircuitiPA = c.circuits;
        a.options.Canale = c.channel;
        ASSERT_TRUE(a.component->SetDrawingType(1, &a.g, 7, -1));
        EXPECT_EQ(a.component->LoadDrawing(c.drawing, c.withoutDims, &a.g, 1), c.result);
        const CVarekTRQ::SCaricamento& load = a.component->m_UltimoCaricamento;
        EXPECT_EQ(load.lstProvati, a.Base(c.tried));
        EXPECT_EQ(load.strFile, *c.loaded ? a.Base(QString::fromUtf8(c.loaded)) : QString());
        EXPECT_EQ(a.component->GetIDDisegno(), c.idAfter);
        EXPECT_EQ(a.component->m_bDisegnoDisponibile, c.available);
        EXPECT_EQ(a.component->m_Dib.IsLoaded(), *c.loaded != 0);
    }
}

TEST(LoadDrawingTest, ArchiveRowFieldsAndTheStoredPlatesMark) {
    Archive a;
    a.Put(QStringLiteral("COIL/K-EST-A1.bmp"));
    ASSERT_TRUE(a.component->SetDrawingType(1, &a.g, 8, -1));
    EXPECT_EQ(a.component->m_UltimoCaricamento.strFile, a.Base(QStringLiteral("COIL/K-EST-A1.bmp")));
    EXPECT_EQ(a.options.PiastreEsterne, 1) << "the stored name carries -EST";
    EXPECT_EQ(a.component->m_nIDCliente, 5);
    EXPECT_EQ(a.component->m_strNomeFileAttacchi, QString());
    EXPECT_EQ(a.component->m_strFileDisegno, a.Base(QStringLiteral("COIL/K-EST-A1.bmp")));

    a.Put(QStringLiteral("COIL/BAT-PA-R4-A2.bmp"));
    a.options.PiastreEsterne = 0;
    EXPECT_TRUE(a.component->LoadDrawing(7, false, nullptr, 2));
    EXPECT_EQ(a.component->m_nIDCliente, -1) << "IDCLIENTE 0 is no customer";
    EXPECT_EQ(a.component->m_strNomeFileAttacchi, QStringLiteral("bat.pdf"));
    EXPECT_TRUE(a.component->m_Dib2.IsLoaded()) << "slot 2";
}

TEST(LoadDrawingTest, NothingWithoutAnArchive) {
    Archive a;
    a.Put(QStringLiteral("COIL/BAT-PA-R4-A2.bmp"));
    a.component->CloseRecordset();
    a.component->CloseRecordset();
    EXPECT_FALSE(a.component->LoadDrawing(7, false, nullptr, 1));
    EXPECT_EQ(a.component->GetIDDisegno(), -1);
    EXPECT_TRUE(a.component->m_UltimoCaricamento.lstProvati.isEmpty());
    ASSERT_TRUE(a.component->SetDrawingType(1, &a.g, 7, -1));
    EXPECT_TRUE(a.component->LoadDrawing(7, false, nullptr, 1)) << "open again";
}

TEST(SetDrawingTypeTest, ChoosingTheDrawing) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t category;
        int32_t drawing;
        bool withGeometry;
        bool result;
        int32_t idAfter;
        int32_t optionAfter;
        int32_t platesAfter;
    };
    const Case kCases[] = {
        {"coil: the standard drawing", 1, 1, -1, true, true, 7, -1, 0},
        {"coil: the drawing asked for", 1, 1, 9, true, true, 9, -1, 0},
        {"coil mode reads no option table", 1, 2, 20, true, true, 20, -1, 0},
        {"an empty category", 1, 3, -1, true, false, -1, -1, 0},
        {"no standard drawing", 1, 4, -1, true, true, -1, -1, 0},
        {"section: the construction variant", 2, 2, 20, true, true, 21, 5, 1},
        {"section without geometry: no variant", 2, 2, -1, false, true, 20, 5, 0},
        {"section: a drawing without variant", 2, 2, 21, true, true, 21, 3, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Archive a;
        a.component->m_nModo = c.mode;
        a.options.PiastreEsterne = 0;
        EXPECT_EQ(a.component->SetDrawingType(c.category, c.withGeometry ? &a.g : nullptr, c.drawing, 77), c.result);
        EXPECT_EQ(a.component->GetIDDisegno(), c.idAfter);
        EXPECT_EQ(a.component->m_nIDOpzione, c.optionAfter);
        EXPECT_EQ(a.options.PiastreEsterne, c.platesAfter);
        EXPECT_EQ(a.component->GetCategoria(), c.category);
        EXPECT_EQ(a.component->m_nIDCalcolo, 77);
        EXPECT_NE(a.component->m_pRsArchivio, nullptr) << "kept open, also when empty";
    }
}

TEST(SetDrawingTypeTest, ProviderDetachedAndArchiveReplaced) {
    Archive a;
    RecordingProvider provider;
    a.component->m_pProvider = &provider;
    ASSERT_TRUE(a.component->SetDrawingType(1, &a.g, -1, -1));
    EXPECT_EQ(a.component->m_pProvider, nullptr);
    EXPECT_TRUE(a.component->m_bQuoteCaricate);
    EXPECT_EQ(a.component->m_nSizeX, 300);
    EXPECT_EQ(a.component->m_nOffsetX, 10);
    EXPECT_EQ(a.component->m_nOffsetY, 20);
    ASSERT_TRUE(a.component->SetDrawingType(2, &a.g, -1, -1));
    EXPECT_EQ(a.component->GetIDDisegno(), 20);
    EXPECT_EQ(a.component->m_nSizeX, 200);
}

TEST(SetDrawingTypeTest, WithoutAnyConnection) {
    TestComponent component;
    component.m_nModo = 1;
    EXPECT_FALSE(component.SetDrawingType(1, nullptr, -1, -1));
    EXPECT_EQ(component.m_pRsArchivio, nullptr);
}

TEST(SetDrawingTypeTest, SectionModeWithoutAnOptionsRecord) {
    Archive a;
    a.component->m_nModo = 2;
    a.component->m_pOpzioni = nullptr;
    EXPECT_TRUE(a.component->SetDrawingType(2, &a.g, 20, -1));
    EXPECT_EQ(a.component->GetIDDisegno(), 21) << "the construction variant, its plates nowhere to go";
}

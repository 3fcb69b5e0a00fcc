#define QTEST_QPA_MOUSE_HANDLING

#include "UiWorld.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QTest>

#include "fixtures/Archives.h"
#include "varek/ui/SelDisegnoDlg.h"

const char* const kSections = R"sql(
INSERT INTO CATEGORIA VALUES (1, 'Sezioni', 'SEZ/'), (2, 'Ventilanti', 'VEN/'), (4, 'Umidificazione', 'UMI/'),
                             (9, 'Batterie', 'BAT/');
INSERT INTO OPZIONI VALUES (3, 'Verticale', 2), (5, 'Orizzontale', 1), (6, 'Mandata', 2), (7, 'Ripresa', 1);
INSERT INTO [ARCHIVIO DISEGNI] (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, STANDARD, BORDOALTO, [ORDER])
VALUES (10, 1, 'Base', 'SEZ.bmp', 0, 0, 2),
       (11, 1, 'Vasca', 'VAS-A-B-A1.bmp', -1, 0, 1),
       (12, 1, 'Bordo', 'BOR-A-B-A1.bmp', 0, -1, 3),
       (13, 1, 'Separatore', 'SEP-A-B-A1.bmp', -1, 0, 4),
       (14, 1, 'Verticale', 'VER.bmp', 0, 0, 5),
       (15, 1, 'Bordo separatore', 'BSE-A-B-A1.bmp', 0, -1, 6),
       (20, 2, 'Mandata', 'VEN.bmp', -1, 0, 1),
       (22, 2, 'Ripresa', 'RIP.bmp', 0, 0, 2),
       (40, 4, 'Umidificatore', 'UMI.bmp', -1, 0, 1),
       (30, 9, 'Batteria', 'BAT.bmp', -1, 0, 1),
       (31, 9, 'Batteria 2', 'BAT2.bmp', 0, 0, 2);
INSERT INTO [OPZIONI PER DISEGNO] VALUES (10, 5), (11, 5), (12, 5), (13, 5), (15, 5), (14, 3), (20, 6), (22, 7),
                                         (40, 5);
INSERT INTO [OPZIONI COSTRUTTIVE PER DISEGNO] (IDIMG, IDIMG1CIRC, SEPARATORE) VALUES (13, 13, -1), (15, 15, -1);
INSERT INTO [QUOTE DISEGNO] (IDQUOTEDIS, FORMULA, [TIPO QUOTA], [VALORE STD]) VALUES
    (101, NULL, 0, 1250), (102, 'IN_1 2 *', 1, 0), (103, NULL, 0, 12.4), (104, 'IN_6 1 +', 2, 300), (105, NULL, 1, 77),
    (106, NULL, 0, 50);
INSERT INTO [POSIZIONI QUOTE] (IDQUOTA, IDIMG, IDQUOTEDIS, ORIENTAMENTO, [POS X], [POS Y], [ORDER]) VALUES
    (1, 11, 101, 0, 100, 50, 1), (2, 11, 102, 0, 100, 150, 2), (3, 11, 103, 0, 400, 50, 3),
    (4, 11, 104, 0, 400, 150, 4), (5, 11, 105, 1, 600, 50, 5), (6, 11, 106, 0, 600, 250, 6);
)sql";

UiWorld::UiWorld(int32_t mode, const QString& rows) {
    EXPECT_TRUE(conn.Open(NewArchive(dir, rows)).ok());
    for (const char* folder : {"SEZ", "VEN", "UMI", "BAT"})
        Put(QLatin1String(folder) + QStringLiteral("/CONFIGURATION NOT AVAILABLE.bmp"), kPlaceholderColour);
    component = std::make_unique<TestComponent>(&conn, &conn, &conn, &g);
    component->m_strPath = dir.Path() + QLatin1Char('/');
    component->m_pOpzioni = &options;
    component->m_nModo = mode;
    g.Nome = QStringLiteral("Batteria BX-12");
}

void UiWorld::Put(const QString& name, QColor colour) const {
    QImage image(kBitmapWidth, kBitmapHeight, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawRect(0, 0, kBitmapWidth - 1, kBitmapHeight - 1);
    p.end();
    dir.Write(name, QByteArray());
    EXPECT_TRUE(image.save(dir.File(name), "BMP"));
}

void ShowDialog(CSelDisegnoDlg& dlg) {
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QCoreApplication::processEvents();
}

void Choose(QComboBox* combo, int32_t id) {
    const int index = combo->findData(id);
    ASSERT_GE(index, 0) << "no entry " << id;
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect r = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QCoreApplication::processEvents();
}

void ClickFarRight(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 2, w->height() / 2));
    QCoreApplication::processEvents();
}

QImage Grab(QWidget* w) { return w->grab().toImage(); }

QColor PixelAt(QWidget* w, QPoint p) { return Grab(w).pixelColor(p); }

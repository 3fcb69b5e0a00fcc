#include <gtest/gtest.h>

#include "fixtures/Archives.h"
#include "fixtures/MessageCapture.h"
#include "fixtures/TempDir.h"
#include "varek/data/Connection.h"
#include "varek/data/Language.h"

namespace {

const QString kLanguageRows = QStringLiteral(R"sql(
    INSERT INTO LINGUE VALUES ('EN', 43070, 'Category'), ('EN', 43080, NULL), ('EN', 22040, 'Option'),
                              ('IT', 43070, 'Categoria'),
                              ('EN', 43100, replace(hex(zeroblob(19999)), '00', 'x')), ('EN', 43110, replace(hex(zeroblob(20000)), '00', 'x'));
)sql");

}  // namespace

TEST(LanguageTest, LooksDescriptionsUpBySeekOrBySearch) {
    struct LookupCase {
        const char* name;
        int32_t id;
        QString result;
    };
    const QString fits(19999, QLatin1Char('x'));
    const LookupCase kLookups[] = {
        {"a description of the language", 43070, QStringLiteral("Category")},
        {"another one", 22040, QStringLiteral("Option")},
        {"absent from the table", 99, QString()},
        {"absent from the language", 43090, QString()},
        {"NULL", 43080, QString()},
        {"the longest that fits the buffer", 43100, fits},
        {"one unit longer", 43110, QString()},
    };
    TempDir dir;
    ADOConn conn;
    ASSERT_EQ(conn.Open(NewArchive(dir, kLanguageRows)).message, QString());
    for (const bool bySeek : {true, false}) {
        CLanguage language;
        ASSERT_TRUE(language.Open(&conn, QStringLiteral("EN"), bySeek));
        QString storage;
        for (const LookupCase& c : kLookups) {
            SCOPED_TRACE(std::string(c.name) + (bySeek ? " (seek)" : " (search)"));
            MessageCapture cap;
            const QChar* text = language.GetDescrizione(c.id, storage);
            EXPECT_EQ(QString(text), c.result);
            if (!c.result.isEmpty()) {
                EXPECT_EQ(storage, c.result);
            }
            EXPECT_EQ(cap.Texts(), QStringList());
        }
    }
}

TEST(LanguageTest, AnInactiveObjectGivesOneSpace) {
    CLanguage language;
    QString storage = QStringLiteral("old");
    EXPECT_EQ(QString(language.GetDescrizione(43070, storage)), QStringLiteral(" "));
    EXPECT_EQ(storage, QStringLiteral(" "));
}

TEST(LanguageTest, ALanguageTableItCannotReadLeavesItInactive) {
    TempDir dir;
    ADOConn conn;
    ASSERT_EQ(conn.Open(NewDatabase(dir, QStringLiteral("CREATE TABLE CATEGORIA (IDCATEGORIA LONG);"))).message,
              QString());
    CLanguage language;
    EXPECT_FALSE(language.Open(&conn, QStringLiteral("EN"), true));
    QString storage;
    EXPECT_EQ(QString(language.GetDescrizione(43070, storage)), QStringLiteral(" "));
}

TEST(LanguageTest, SeekingWithoutTheIndexWarnsAndReadsTheCurrentRow) {
    TempDir dir;
    ADOConn conn;
    ASSERT_EQ(conn.Open(NewDatabase(dir, QStringLiteral(R"sql(
        CREATE TABLE LINGUE (LINGUA TEXT, IDDESCR LONG, DESCRIZIONE TEXT);
        INSERT INTO LINGUE VALUES ('EN', 10, 'First'), ('EN', 20, 'Second');
    )sql"))).message,
              QString());
    CLanguage language;
    ASSERT_TRUE(language.Open(&conn, QStringLiteral("EN"), true));
    MessageCapture cap;
    QString storage;
    EXPECT_EQ(QString(language.GetDescrizione(20, storage)), QStringLiteral("First"));
    EXPECT_EQ(cap.Texts(), QStringList{QStringLiteral("Verificare presenza indice per tabella linguaggi")});
    EXPECT_EQ(cap.Boxes().at(0).kind, MessageBoxRequest::Kind::Application);
    // Searching by criterion needs no index.
    language.m_bUsaIndice = false;
    EXPECT_EQ(QString(language.GetDescrizione(20, storage)), QStringLiteral("Second"));
}

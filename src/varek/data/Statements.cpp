#include "varek/data/Statements.h"

namespace varek::data::statements {

namespace {

const char* const kStandard =
    "SELECT [ARCHIVIO DISEGNI].IDIMG \t FROM ([ARCHIVIO DISEGNI] INNER JOIN [OPZIONI PER DISEGNO] ON [ARCHIVIO "
    "DISEGNI].IDIMG = [OPZIONI PER DISEGNO].IDIMG) LEFT JOIN [OPZIONI COSTRUTTIVE PER DISEGNO] ON [ARCHIVIO "
    "DISEGNI].IDIMG = [OPZIONI COSTRUTTIVE PER DISEGNO].IDIMG \t WHERE ((([OPZIONI PER DISEGNO].IDOPZIONE)= %d) "
    "AND (([ARCHIVIO DISEGNI].IDCATEGORIA)= %d) AND STANDARD = -1)";
const char* const kStandardSeparatore =
    "SELECT [ARCHIVIO DISEGNI].IDIMG \t FROM ([ARCHIVIO DISEGNI] INNER JOIN [OPZIONI PER DISEGNO] ON [ARCHIVIO "
    "DISEGNI].IDIMG = [OPZIONI PER DISEGNO].IDIMG) LEFT JOIN [OPZIONI COSTRUTTIVE PER DISEGNO] ON [ARCHIVIO "
    "DISEGNI].IDIMG = [OPZIONI COSTRUTTIVE PER DISEGNO].IDIMG \t WHERE ((([OPZIONI PER DISEGNO].IDOPZIONE)= %d) "
    "AND (([ARCHIVIO DISEGNI].IDCATEGORIA)= %d) AND STANDARD = -1 AND [OPZIONI COSTRUTTIVE PER "
    "DISEGNO].SEPARATORE = -1)";
const char* const kBordoAlto =
    "SELECT [ARCHIVIO DISEGNI].IDIMG \t\t\t\t FROM ([ARCHIVIO DISEGNI] INNER JOIN [OPZIONI PER DISEGNO] ON "
    "[ARCHIVIO DISEGNI].IDIMG = [OPZIONI PER DISEGNO].IDIMG) LEFT JOIN [OPZIONI COSTRUTTIVE PER DISEGNO] ON "
    "[ARCHIVIO DISEGNI].IDIMG = [OPZIONI COSTRUTTIVE PER DISEGNO].IDIMG \t\t\t\tWHERE ((([OPZIONI PER "
    "DISEGNO].IDOPZIONE)= %d) AND (([ARCHIVIO DISEGNI].IDCATEGORIA)= %d) AND BORDOALTO = -1 )";
const char* const kBordoAltoSeparatore =
    "SELECT [ARCHIVIO DISEGNI].IDIMG \t\t\t\t FROM ([ARCHIVIO DISEGNI] INNER JOIN [OPZIONI PER DISEGNO] ON "
    "[ARCHIVIO DISEGNI].IDIMG = [OPZIONI PER DISEGNO].IDIMG) LEFT JOIN [OPZIONI COSTRUTTIVE PER DISEGNO] ON "
    "[ARCHIVIO DISEGNI].IDIMG = [OPZIONI COSTRUTTIVE PER DISEGNO].IDIMG \t\t\t\tWHERE ((([OPZIONI PER "
    "DISEGNO].IDOPZIONE)= %d) AND (([ARCHIVIO DISEGNI].IDCATEGORIA)= %d) AND BORDOALTO = -1 AND [OPZIONI "
    "COSTRUTTIVE PER DISEGNO].SEPARATORE = -1)";

}  // namespace

QString CategoryArchive(int32_t category) {
    return QString::asprintf(
        "SELECT [ARCHIVIO DISEGNI].*, CATEGORIA.PATH AS CATPATH FROM [ARCHIVIO DISEGNI] "
        "INNER JOIN CATEGORIA ON [ARCHIVIO DISEGNI].IDCATEGORIA = CATEGORIA.IDCATEGORIA "
        "WHERE [ARCHIVIO DISEGNI].IDCATEGORIA = %d",
        category);
}

QString DrawingOption(int32_t idImg) {
    return QString::asprintf("SELECT * FROM [OPZIONI PER DISEGNO] WHERE IDIMG = %d", idImg);
}

QString ConstructionVariant(int32_t idImg) {
    return QString::asprintf("SELECT * FROM [OPZIONI COSTRUTTIVE PER DISEGNO] WHERE IDIMG1CIRC = %d", idImg);
}

QString StoredValues(int32_t idCalcolo, int32_t category) {
    return QString::asprintf("SELECT * FROM QUOTE WHERE IDCALCOLO = %d AND TIPOCALCOLO = %d", idCalcolo, category);
}

QString DefaultProtrusion(int32_t idQuoteDis, int32_t header, int32_t ranghi, int32_t material, int32_t coilType) {
    return QString::asprintf(
        "SELECT VALORE FROM [DEFAULT_QUOTE] WHERE IDQUOTEDIS = %d AND COLLETTORE = %d "
        "AND RANGHI= %d AND MATERIALE = %d AND TIPOBATTERIA = %d",
        idQuoteDis, header, ranghi, material, coilType);
}

QString HeaderDiameter(int32_t idValore, int32_t material) {
    return QString::asprintf(
        "SELECT DEXT FROM COLLETTORI WHERE IDVALORE = %d AND TIPOMAT = %d AND TIPOCOLL = 1 AND DITTA = 1", idValore,
        material);
}

QString OptionDrawings(int32_t option, int32_t category) {
    return QString::asprintf(
        "SELECT [ARCHIVIO DISEGNI].IDIMG, [ARCHIVIO DISEGNI].DESCR, [OPZIONI COSTRUTTIVE PER DISEGNO].CIRCUITO1, "
        "[OPZIONI COSTRUTTIVE PER DISEGNO].SFIATI, [OPZIONI COSTRUTTIVE PER DISEGNO].PIASTREEST FROM (OPZIONI "
        "INNER JOIN ([ARCHIVIO DISEGNI] INNER JOIN [OPZIONI PER DISEGNO] ON [ARCHIVIO DISEGNI].IDIMG = [OPZIONI "
        "PER DISEGNO].IDIMG) ON OPZIONI.IDOPZIONE = [OPZIONI PER DISEGNO].IDOPZIONE) LEFT JOIN [OPZIONI "
        "COSTRUTTIVE PER DISEGNO] ON [ARCHIVIO DISEGNI].IDIMG = [OPZIONI COSTRUTTIVE PER DISEGNO].IDIMG WHERE "
        "((([OPZIONI PER DISEGNO].IDOPZIONE)=%d) AND (([ARCHIVIO DISEGNI].IDCATEGORIA)=%d)) ORDER BY [ARCHIVIO "
        "DISEGNI].[ORDER]",
        option, category);
}

QString StandardDrawing(int32_t option, int32_t category, bool separator, bool topEdge) {
    const char* statement = topEdge ? (separator ? kBordoAltoSeparatore : kBordoAlto)
                                    : (separator ? kStandardSeparatore : kStandard);
    return QString::asprintf(statement, option, category);
}

QString EveryDrawing() {
    return QStringLiteral("SELECT [ARCHIVIO DISEGNI].IDIMG, [ARCHIVIO DISEGNI].DESCR FROM [ARCHIVIO DISEGNI]");
}

QString Categories() { return QStringLiteral("SELECT * FROM CATEGORIA"); }

QString CoilDefinitionsQuery() { return QStringLiteral("qry_FillDisegnoQuoteInfo-III"); }

QString DrawingDimensionsQuery() { return QStringLiteral("QUOTE PER DISEGNO"); }

QString CategoryOptionsQuery() { return QStringLiteral("OPZIONI PER CATEGORIA"); }

}  // namespace varek::data::statements

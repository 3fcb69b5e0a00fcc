// Choosing the drawing of a category.

#include "varek/component/VarekTRQ.h"
#include "varek/data/Connection.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Statements.h"

bool CVarekTRQ::SetDrawingType(int32_t nCategoria, geom* pGeom, int32_t nIDDisegno, int32_t nIDCalcolo) {
    // A component built without any connection has no archive to open.
    if (!m_pConnDisegni)
        return false;
    // The archive row, the options and the dimensions come from one version
    // of the archive, even while a writer commits.
    CSnapshot snapshot(m_pConnDisegni);
    m_UltimoCaricamento = {};
    const bool chosen = ChooseDrawing(nCategoria, pGeom, nIDDisegno, nIDCalcolo);
    if (const varek::data::Status* refused = snapshot.Refusal())
        m_UltimoCaricamento.strRifiuto = refused->message;
    return chosen;
}

bool CVarekTRQ::ChooseDrawing(int32_t nCategoria, geom* pGeom, int32_t nIDDisegno, int32_t nIDCalcolo) {
    m_nCategoria = nCategoria;
    m_nIDCalcolo = nIDCalcolo;
    CloseRecordset();
    m_pRsArchivio = new ADORecSet(m_pConnDisegni);
    m_pRsArchivio->Open(adOpenKeyset, varek::data::statements::CategoryArchive(nCategoria), adLockReadOnly, adCmdText);
    if (m_pRsArchivio->IsEOF())
        return false;

    m_nIDDisegno = -1;
    m_pGeom = pGeom;
    if (nIDDisegno != -1)
        m_nIDDisegno = nIDDisegno;
    else if (m_pRsArchivio->Find(QStringLiteral("STANDARD = true")))
        m_nIDDisegno = m_pRsArchivio->GetFieldValue(QStringLiteral("IDIMG")).lVal;

    if (m_nModo != 1) {
        ADORecSet rs(m_pConnDisegni);
        rs.Open(adOpenKeyset, varek::data::statements::DrawingOption(m_nIDDisegno), adLockReadOnly, adCmdText);
        if (!rs.IsEOF())
            m_nIDOpzione = rs.GetFieldValue(QStringLiteral("IDOPZIONE")).lVal;
        rs.Close();
        if (pGeom) {
            rs.Open(adOpenStatic, varek::data::statements::ConstructionVariant(m_nIDDisegno), adLockReadOnly, adCmdText);
            if (!rs.IsEOF()) {
                m_nIDDisegno = rs.GetFieldValue(QStringLiteral("IDIMG")).lVal;
                // Section mode needs the host's options record; without one
                // the construction variant's plates have nowhere to go.
                if (m_pOpzioni)
                    m_pOpzioni->PiastreEsterne = rs.GetFieldValue(QStringLiteral("PIASTREEST")).iVal != 0 ? 1 : 0;
            }
            rs.Close();
        }
    }

    m_pProvider = nullptr;
    m_bQuoteCaricate = false;
    if (m_nIDDisegno != -1)
        LoadDrawing(m_nIDDisegno, false, pGeom, 1);
    LoadElencoQuote();
    return true;
}

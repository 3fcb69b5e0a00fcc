#include "varek/data/Language.h"

#include "framework/MessageBox.h"
#include "varek/data/RecordSet.h"

namespace {

const QChar kEmptyText[1] = {QChar()};

}  // namespace

CLanguage::CLanguage() = default;

CLanguage::~CLanguage() = default;

bool CLanguage::Open(ADOConn* pConn, const QString& lingua, bool bUsaIndice) {
    m_RsLingua = std::make_unique<ADORecSet>(pConn);
    m_pRsLingua = m_RsLingua.get();
    m_bUsaIndice = bUsaIndice;
    m_pRsLingua->OpenBound(adOpenKeyset,
                           QStringLiteral("SELECT IDDESCR, DESCRIZIONE FROM LINGUE WHERE LINGUA = ?1 ORDER BY IDDESCR"),
                           {CVariant::Bstr(lingua)}, adLockReadOnly);
    m_pRsLingua->SetIndex(QStringLiteral("LINGUE_IDDESCR"));
    m_bAttivo = m_pRsLingua->IsOpen() &&
                m_pRsLingua->BindText(QStringLiteral("DESCRIZIONE"), m_szDescrizione, kDescrizioneSize,
                                      &m_nStatoDescrizione) == S_OK;
    return m_bAttivo;
}

const QChar* CLanguage::GetDescrizione(int32_t nIDDescr, QString& strBuffer) {
    strBuffer = QStringLiteral(" ");
    if (!m_bAttivo)
        return strBuffer.constData();
    if (m_bUsaIndice) {
        if (m_pRsLingua->Seek(CVariant::I4(nIDDescr), adSeekFirstEQ) == DB_E_NOINDEX)
            AfxMessageBox(QStringLiteral("Verificare presenza indice per tabella linguaggi"), MB_OK);
    } else if (!m_pRsLingua->Find(QStringLiteral("IDDESCR = %1").arg(nIDDescr))) {
        return kEmptyText;
    }
    if (m_nStatoDescrizione != adFldOK || m_pRsLingua->IsEOF())
        return kEmptyText;
    strBuffer = QString::fromUtf16(m_szDescrizione);
    return strBuffer.constData();
}

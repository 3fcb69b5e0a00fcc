#include "varek/component/VarekTRQ.h"

CVarekTRQ::CVarekTRQ(ADOConn* pConnCalcoli, ADOConn* pConnDisegni, QString strPath,
                     ADOConn* pConnCollettori, geom* pGeom, CLanguage* pLanguage)
    : m_nIDCliente(-1),
      m_pLanguage(pLanguage),
      m_bDisegnoDisponibile(true),
      m_pRsArchivio(nullptr),
      m_nVariante(1),
      m_pOpzioni(nullptr),
      m_pProvider(nullptr),
      m_pConnCollettori(pConnCollettori),
      m_pGeomHost(pGeom),
      m_strPath(std::move(strPath)),
      m_nIDDisegno(-1),
      m_nIDOpzione(-1),
      m_pConnCalcoli(pConnCalcoli),
      m_pConnDisegni(pConnDisegni ? pConnDisegni : pConnCalcoli) {}

CVarekTRQ::~CVarekTRQ() {
    CloseRecordset();
    ClearMemStruct();
}

void CVarekTRQ::ClearMemStruct() {
    // Swapping with an empty list frees the records and the storage; neither
    // can throw, so releasing the list never fails.
    CQuotaList().swap(m_ElencoQuote);
}

#include "varek/component/VarekTRQ.h"
#include "varek/data/RecordSet.h"

void CVarekTRQ::CloseRecordset() {
    if (m_pRsArchivio) {
        m_pRsArchivio->Close();
        delete m_pRsArchivio;
    }
    m_pRsArchivio = nullptr;
}

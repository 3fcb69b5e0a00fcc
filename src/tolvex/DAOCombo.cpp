#include "tolvex/DAOCombo.h"

#include <vector>

#include "varek/data/Connection.h"
#include "varek/data/Errors.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Variant.h"

namespace {

int32_t Identifier(const CVariant& v) {
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    default: return 0;
    }
}

}  // namespace

CDAOCombo::CDAOCombo(QWidget* parent) : QComboBox(parent) {}

CDAOCombo::~CDAOCombo() = default;

void CDAOCombo::SetColumns(ADOConn* pConn, int nIDColumn, int nTextColumn) {
    if (pConn != m_pConn)
        m_pRs.reset();
    m_pConn = pConn;
    m_nIDColumn = nIDColumn;
    m_nTextColumn = nTextColumn;
}

bool CDAOCombo::Open(const QString& source, int nKind, int32_t nKey) {
    m_pRs.reset();
    if (!m_pConn)
        return false;
    auto rs = std::make_unique<ADORecSet>(m_pConn);
    if (nKind == kStatement) {
        rs->Open(adOpenStatic, source, adLockReadOnly, adCmdText);
    } else if (nKind == kStoredQuery) {
        const std::vector<CVariant> params{CVariant::I4(nKey)};
        try {
            rs->OpenQuery(adOpenStatic, source, &params, adLockReadOnly);
        } catch (const CComError& e) {
            ShowDatabaseError(e);
            return false;
        }
    } else {
        return false;
    }
    // A refused statement leaves the recordset closed.
    if (!rs->IsOpen())
        return false;
    m_pRs = std::move(rs);
    return true;
}

bool CDAOCombo::Load(int, const void*, const void*) {
    clear();
    if (!m_pRs)
        return false;
    for (m_pRs->MoveFirst(); !m_pRs->IsEOF(); m_pRs->MoveNext()) {
        const CVariant text = m_pRs->GetFieldValue(m_nTextColumn);
        addItem(text.vt == VT_BSTR ? text.bstrVal : QString(), Identifier(m_pRs->GetFieldValue(m_nIDColumn)));
    }
    m_pRs.reset();
    setCurrentIndex(count() > 0 ? 0 : -1);
    return true;
}

void CDAOCombo::SelectValue(int32_t nID) { setCurrentIndex(findData(nID)); }

int32_t CDAOCombo::RetrieveValue() const {
    const int i = currentIndex();
    return i < 0 ? -1 : itemData(i).toInt();
}

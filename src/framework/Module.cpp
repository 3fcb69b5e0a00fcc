#include "framework/Module.h"

namespace {

// Constant-initialised, so tables registered during the dynamic
// initialisation of any library find the chain ready.
CResourceTable* g_pChain = nullptr;

}  // namespace

CExtensionModule::CExtensionModule(const char* name, Hook start, Hook stop)
    : m_szName(name), m_pStop(stop) {
    if (start)
        start();
    m_bStarted = true;
}

CExtensionModule::~CExtensionModule() {
    if (m_bStarted && m_pStop)
        m_pStop();
    m_bStarted = false;
}

CResourceTable::CResourceTable(const SBitmapResource* pBitmaps, size_t nCount)
    : m_pBitmaps(pBitmaps), m_nCount(nCount), m_pNext(g_pChain) {
    g_pChain = this;
}

CResourceTable::~CResourceTable() {
    // Modules are not always unloaded in the reverse order of loading.
    for (CResourceTable** p = &g_pChain; *p; p = &(*p)->m_pNext)
        if (*p == this) {
            *p = m_pNext;
            break;
        }
}

const SBitmapResource* CResourceTable::Find(int nID) const {
    for (size_t i = 0; i < m_nCount; ++i)
        if (m_pBitmaps[i].nID == nID)
            return &m_pBitmaps[i];
    return nullptr;
}

const SBitmapResource* CResourceTable::Find(const QString& name) const {
    for (size_t i = 0; i < m_nCount; ++i)
        if (m_pBitmaps[i].szName && name.compare(QLatin1String(m_pBitmaps[i].szName), Qt::CaseInsensitive) == 0)
            return &m_pBitmaps[i];
    return nullptr;
}

const CResourceTable* CResourceTable::First() { return g_pChain; }

namespace {

template <typename Key>
QByteArray FindInChain(const Key& key) {
    for (const CResourceTable* t = CResourceTable::First(); t; t = t->Next())
        if (const SBitmapResource* r = t->Find(key))
            return r->pFile ? r->pFile() : QByteArray();
    return {};
}

}  // namespace

QByteArray FindBitmapResource(int nID) { return FindInChain(nID); }

QByteArray FindBitmapResource(const QString& name) {
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const int nID = name.mid(1).toInt(&ok);
        return ok ? FindBitmapResource(nID) : QByteArray();
    }
    return FindInChain(name);
}

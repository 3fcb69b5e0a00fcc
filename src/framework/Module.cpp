#include "framework/Module.h"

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

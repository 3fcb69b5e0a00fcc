#pragma once

// Start and stop of a library loaded into a host process. A library defines
// one CExtensionModule at namespace scope: its start hook runs when the
// library is loaded (before the host's main, or during dlopen) and its stop
// hook when it is unloaded, so whatever start registered is released again.

#include "varek/varek_export.h"

class VAREK_EXPORT CExtensionModule {
public:
    using Hook = void (*)();

    CExtensionModule(const char* name, Hook start, Hook stop);
    ~CExtensionModule();

    CExtensionModule(const CExtensionModule&) = delete;
    CExtensionModule& operator=(const CExtensionModule&) = delete;

    const char* Name() const { return m_szName; }
    bool IsStarted() const { return m_bStarted; }

private:
    const char* m_szName;
    Hook m_pStop;
    bool m_bStarted = false;
};

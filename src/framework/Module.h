#pragma once

// Start and stop of a library loaded into a host process. A library defines
// one CExtensionModule at namespace scope: its start hook runs when the
// library is loaded (before the host's main, or during dlopen) and its stop
// hook when it is unloaded, so whatever start registered is released again.
//
// The resources of loaded modules form one chain, searched as the window
// framework searches its resources: by number or by name, the module
// registered last first. A module adds its bitmaps with a CResourceTable at
// namespace scope, which leaves the chain when the module is unloaded.
//
//   const SBitmapResource kBitmaps[] = {{1003, "IDB_EDIT_QUOTE", &EditQuoteBmp}};
//   const CResourceTable g_resources(kBitmaps, 1);
//   ...
//   QByteArray bmp = FindBitmapResource(1003);   // the BMP file; empty when no module has it

#include <cstddef>

#include <QByteArray>
#include <QString>

class CExtensionModule {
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

// A bitmap resource: the number and the name it is found by, and the
// function that gives its BMP file.
struct SBitmapResource {
    int nID;
    const char* szName;
    QByteArray (*pFile)();
};

// A module's bitmaps in the chain, from construction to destruction. The
// table itself is not copied: it must outlive this object.
class CResourceTable {
public:
    CResourceTable(const SBitmapResource* pBitmaps, size_t nCount);
    ~CResourceTable();

    CResourceTable(const CResourceTable&) = delete;
    CResourceTable& operator=(const CResourceTable&) = delete;

    // The entry numbered nID, or named name (without regard to case, as
    // resource names are compared); null when this table has none.
    const SBitmapResource* Find(int nID) const;
    const SBitmapResource* Find(const QString& name) const;

    // The chain, from the table registered last.
    static const CResourceTable* First();
    const CResourceTable* Next() const { return m_pNext; }

private:
    const SBitmapResource* m_pBitmaps;
    size_t m_nCount;
    CResourceTable* m_pNext;  // registered before this one
};

// The BMP file of bitmap resource nID, from the last registered table that
// has that number; empty when none has.
QByteArray FindBitmapResource(int nID);
// The same by name. "#1003" names resource number 1003, as a number passed
// where the framework takes a name does.
QByteArray FindBitmapResource(const QString& name);

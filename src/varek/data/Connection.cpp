#include "varek/data/Connection.h"

#include <utility>

#include "varek/data/PgEngine.h"

ADOConn::ADOConn() = default;

ADOConn::ADOConn(std::unique_ptr<varek::data::Engine> engine) : m_pConnection(std::move(engine)) {}

ADOConn::~ADOConn() = default;

varek::data::Status ADOConn::Open(const QString& path, const varek::data::ConnectionOptions& options) {
    Close();
    // The text decides: a connection URI names a server, anything else a file.
    varek::data::OpenedEngine opened = varek::data::IsServerConnection(path)
                                           ? varek::data::OpenServerArchive(path, options)
                                           : varek::data::OpenSqliteArchive(path, options);
    m_pConnection = std::move(opened.engine);
    return opened.status;
}

void ADOConn::Close() {
    // The engine's end is the snapshot's end; the guards still alive find
    // the count of opens changed and let it be.
    m_pConnection.reset();
    m_nSnapshots = 0;
    ++m_nOpened;
}

void ADOConn::NoteRefusal(const varek::data::Status& status) {
    m_LastRefusal = status;
    ++m_nRefusals;
}

CSnapshot::CSnapshot(ADOConn* pConn)
    : m_pConn(pConn),
      m_nOpened(pConn ? pConn->m_nOpened : 0),
      m_nRefusals(pConn ? pConn->m_nRefusals : 0),
      m_bHeld(pConn && pConn->m_pConnection) {
    if (m_bHeld && m_pConn->m_nSnapshots++ == 0)
        m_pConn->m_pConnection->BeginSnapshot();
}

CSnapshot::~CSnapshot() {
    if (!m_bHeld || m_pConn->m_nOpened != m_nOpened)
        return;
    if (--m_pConn->m_nSnapshots == 0)
        m_pConn->m_pConnection->EndSnapshot();
}

const varek::data::Status* CSnapshot::Refusal() const {
    return m_pConn && m_pConn->m_nRefusals != m_nRefusals ? m_pConn->LastRefusal() : nullptr;
}

#include "varek/data/Connection.h"

#include <utility>

ADOConn::ADOConn() = default;

ADOConn::ADOConn(std::unique_ptr<varek::data::Engine> engine) : m_pConnection(std::move(engine)) {}

ADOConn::~ADOConn() = default;

varek::data::Status ADOConn::Open(const QString& path, const varek::data::ConnectionOptions& options) {
    Close();
    varek::data::OpenedEngine opened = varek::data::OpenSqliteArchive(path, options);
    m_pConnection = std::move(opened.engine);
    return opened.status;
}

void ADOConn::Close() { m_pConnection.reset(); }

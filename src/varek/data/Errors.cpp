#include "varek/data/Errors.h"

#include <utility>

#include "framework/MessageBox.h"

namespace varek::data {

namespace {

std::optional<ErrorInfo>& CurrentErrorInfo() {
    thread_local std::optional<ErrorInfo> info;
    return info;
}

}  // namespace

void SetErrorInfo(ErrorInfo info) { CurrentErrorInfo() = std::move(info); }

std::optional<ErrorInfo> GetErrorInfo() {
    std::optional<ErrorInfo> info;
    std::swap(info, CurrentErrorInfo());
    return info;
}

}  // namespace varek::data

namespace {

QString Hex(HRESULT hr, int width) {
    return QStringLiteral("%1").arg(static_cast<uint32_t>(hr), width, 16, QLatin1Char('0'));
}

std::string WhatText(HRESULT hr, bool bErrorInfo, const QString& source, const QString& description) {
    const QString code = QStringLiteral("0x") + Hex(hr, 8).toUpper();
    if (!bErrorInfo)
        return QStringLiteral("error %1").arg(code).toStdString();
    return QStringLiteral("%1: %2 (%3)").arg(source, description, code).toStdString();
}

// Users of the records' boxes report the file and line to us; the line is
// the one these reports always showed, so old reports still match.
const char16_t kReportFile[] = u"RecordSet.cpp";
constexpr int kReportLine = 243;

}  // namespace

CComError::CComError(HRESULT hr)
    : m_hr(hr), m_bErrorInfo(false), m_strWhat(WhatText(hr, false, {}, {})) {}

CComError::CComError(HRESULT hr, QString source, QString description)
    : m_hr(hr),
      m_bErrorInfo(true),
      m_strSource(std::move(source)),
      m_strDescription(std::move(description)),
      m_strWhat(WhatText(hr, true, m_strSource, m_strDescription)) {}

QString SystemMessage(HRESULT hr) {
    struct Message {
        HRESULT hr;
        const char* text;
    };
    // The texts the system's message table gives these codes, without their
    // final line break. The OLE DB codes (DB_E_...) are not in that table:
    // their users always saw the fallback below ("IDispatch error #3127"
    // for DB_E_NOTABLE), and reports quoting those numbers must still match.
    static const Message kMessages[] = {
        {E_FAIL, "Unspecified error"},
        {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
        {E_INVALIDARG, "The parameter is incorrect."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
    };
    for (const Message& m : kMessages) {
        if (m.hr == hr)
            return QString::fromLatin1(m.text);
    }
    const uint32_t code = static_cast<uint32_t>(hr);
    if (code >= 0x80040200u && code <= 0x8004FFFFu) {
        const int n = static_cast<int>(code & 0xFFFFu) - 0x200;
        if (n != 0)
            return QStringLiteral("IDispatch error #%1").arg(n);
    }
    return QStringLiteral("Unknown error 0x") + Hex(hr, 0).toUpper();
}

void ShowDatabaseError(const CComError& e) {
    const QString text = QStringLiteral(" Error: %1 Msg: %2 Description: %3")
                             .arg(QString::number(e.Error()), SystemMessage(e.Error()), e.Description());
    SystemMessageBox(text, e.Source(), MB_OK);
}

void ReportProviderError(HRESULT hr) {
    if (hr >= 0)
        return;
    std::optional<varek::data::ErrorInfo> info = varek::data::GetErrorInfo();
    if (!info)
        return;
    const QString file = QString::fromUtf16(kReportFile);
    if (!info->records.empty()) {
        for (const varek::data::ProviderErrorRecord& r : info->records) {
            QString text = QStringLiteral("\nErrorRecord:  HResult: 0x%1\nDescription: %2\n")
                               .arg(Hex(r.hr, 8), r.description);
            if (!r.sqlState.isEmpty())
                text += QStringLiteral("SQLErrorInfo: %1\n").arg(r.sqlState);
            text += QStringLiteral("Source: %1\nFile: %2, Line: %3\n").arg(r.source, file, QString::number(kReportLine));
            SystemMessageBox(text, QString(), MB_OK);
        }
        return;
    }
    AfxMessageBox(QStringLiteral("\nErrorInfo:  HResult: 0x%1, Description: %2\nSource:%3\n File: %4, Line: %5\n")
                      .arg(Hex(hr, 8), info->description, info->source, file,
                           QString::number(kReportLine)),
                  MB_OK);
}

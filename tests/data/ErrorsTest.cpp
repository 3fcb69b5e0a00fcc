#include <gtest/gtest.h>

#include "fixtures/MessageCapture.h"
#include "varek/data/Errors.h"

using varek::data::ErrorInfo;
using varek::data::GetErrorInfo;
using varek::data::SetErrorInfo;

TEST(ShowDatabaseErrorTest, ShowsCodeSystemMessageAndDescription) {
    struct BoxCase {
        const char* name;
        CComError error;
        QString text;
        QString caption;
    };
    const BoxCase kBoxes[] = {
        {"out of memory without error object", CComError(E_OUTOFMEMORY),
         QStringLiteral(" Error: -2147024882 Msg: Not enough storage is available to complete this operation. "
                        "Description: "),
         QString()},
        {"with error object: its source is the caption; an OLE DB code has no system text",
         CComError(DB_E_NOTABLE, QStringLiteral("Varek SQLite"), QStringLiteral("No query X.")),
         QStringLiteral(" Error: -2147217865 Msg: IDispatch error #3127 Description: No query X."),
         QStringLiteral("Varek SQLite")},
        {"unspecified failure", CComError(E_FAIL),
         QStringLiteral(" Error: -2147467259 Msg: Unspecified error Description: "), QString()},
        {"invalid argument", CComError(E_INVALIDARG),
         QStringLiteral(" Error: -2147024809 Msg: The parameter is incorrect. Description: "), QString()},
        {"type mismatch", CComError(DISP_E_TYPEMISMATCH),
         QStringLiteral(" Error: -2147352571 Msg: Type mismatch. Description: "), QString()},
        {"no index", CComError(DB_E_NOINDEX),
         QStringLiteral(" Error: -2147217867 Msg: IDispatch error #3125 Description: "), QString()},
        {"errors in the command", CComError(DB_E_ERRORSINCOMMAND),
         QStringLiteral(" Error: -2147217900 Msg: IDispatch error #3092 Description: "), QString()},
        {"a required parameter without value", CComError(DB_E_PARAMNOTOPTIONAL),
         QStringLiteral(" Error: -2147217904 Msg: IDispatch error #3088 Description: "), QString()},
        {"another code of the interface range", CComError(static_cast<HRESULT>(0x80040205u)),
         QStringLiteral(" Error: -2147220987 Msg: IDispatch error #5 Description: "), QString()},
        {"the start of that range gives number 0, so no IDispatch text", CComError(static_cast<HRESULT>(0x80040200u)),
         QStringLiteral(" Error: -2147220992 Msg: Unknown error 0x80040200 Description: "), QString()},
        {"any other code", CComError(static_cast<HRESULT>(0x800A0CC1u)),
         QStringLiteral(" Error: -2146825023 Msg: Unknown error 0x800A0CC1 Description: "), QString()},
    };
    for (const BoxCase& c : kBoxes) {
        SCOPED_TRACE(c.name);
        MessageCapture cap;
        ShowDatabaseError(c.error);
        EXPECT_EQ(cap.Texts(), QStringList{c.text});
        ASSERT_EQ(cap.Boxes().size(), 1u);
        EXPECT_EQ(cap.Boxes()[0].kind, MessageBoxRequest::Kind::System);
        EXPECT_EQ(cap.Boxes()[0].caption, c.caption);
        EXPECT_EQ(cap.Boxes()[0].type, MB_OK);
    }
}

TEST(ReportProviderErrorTest, ShowsOneBoxPerRecordOrTheErrorObject) {
    struct ReportCase {
        const char* name;
        HRESULT hr;
        std::optional<ErrorInfo> info;
        QStringList texts;
        MessageBoxRequest::Kind kind;
    };
    const ErrorInfo twoRecords = {
        QStringLiteral("ignored"), QStringLiteral("ignored"),
        {{DB_E_ERRORSINCOMMAND, QStringLiteral("no such column: X"), QStringLiteral("Varek SQLite"),
          QStringLiteral("42S22"), 1},
         {E_FAIL, QStringLiteral("second"), QStringLiteral("Varek SQLite"), QString(), 0}}};
    const ErrorInfo noRecords = {QStringLiteral("Operation is not allowed."), QStringLiteral("Varek recordset"), {}};
    const ReportCase kReports[] = {
        {"records, with and without SQL state", DB_E_ERRORSINCOMMAND, twoRecords,
         {QStringLiteral("\nErrorRecord:  HResult: 0x80040e14\nDescription: no such column: X\nSQLErrorInfo: 42S22\n"
                         "Source: Varek SQLite\nFile: RecordSet.cpp, Line: 243\n"),
          QStringLiteral("\nErrorRecord:  HResult: 0x80004005\nDescription: second\nSource: Varek SQLite\n"
                         "File: RecordSet.cpp, Line: 243\n")},
         MessageBoxRequest::Kind::System},
        {"an error object without records", static_cast<HRESULT>(0x800A0E78u), noRecords,
         {QStringLiteral("\nErrorInfo:  HResult: 0x800a0e78, Description: Operation is not allowed.\n"
                         "Source:Varek recordset\n File: RecordSet.cpp, Line: 243\n")},
         MessageBoxRequest::Kind::Application},
        {"no error object", E_FAIL, std::nullopt, {}, MessageBoxRequest::Kind::System},
        {"a code that is no failure", S_OK, noRecords, {}, MessageBoxRequest::Kind::System},
    };
    for (const ReportCase& c : kReports) {
        SCOPED_TRACE(c.name);
        GetErrorInfo();
        if (c.info)
            SetErrorInfo(*c.info);
        MessageCapture cap;
        ReportProviderError(c.hr);
        EXPECT_EQ(cap.Texts(), c.texts);
        for (const MessageBoxRequest& box : cap.Boxes()) {
            EXPECT_EQ(box.kind, c.kind);
            if (box.kind == MessageBoxRequest::Kind::System) {
                EXPECT_EQ(box.caption, QString());  // the system's default caption
            }
        }
    }
}

TEST(ReportProviderErrorTest, TakesTheErrorObject) {
    SetErrorInfo({QStringLiteral("d"), QStringLiteral("s"), {}});
    MessageCapture cap;
    ReportProviderError(E_FAIL);
    ReportProviderError(E_FAIL);
    EXPECT_EQ(cap.Texts().size(), 1);
    EXPECT_FALSE(GetErrorInfo().has_value());
}

#pragma once

// A combo box filled from the database: one entry per row of a statement or
// a stored query, showing a text column and keeping an identifier column.
//
//   CDAOCombo drawings(parent);
//   drawings.SetColumns(&conn, 0, 1);
//   drawings.Open(QStringLiteral("SELECT IDIMG, DESCR FROM [ARCHIVIO DISEGNI]"), 1, 0);
//   drawings.Load(0, nullptr, nullptr);   // empty when the statement was refused
//   drawings.SelectValue(8);
//   int32_t chosen = drawings.RetrieveValue();   // 8, or -1 when nothing is selected

#include <cstdint>
#include <memory>

#include <QComboBox>
#include <QString>

#include "varek/varek_export.h"

class ADOConn;
class ADORecSet;

class VAREK_EXPORT CDAOCombo : public QComboBox {
public:
    // The kinds of source Open takes.
    enum : int { kStatement = 1, kStoredQuery = 3 };

    explicit CDAOCombo(QWidget* parent = nullptr);
    ~CDAOCombo() override;

    // The connection of the rows opened next, and which of their columns
    // give each entry's identifier and text.
    void SetColumns(ADOConn* pConn, int nIDColumn, int nTextColumn);

    // Opens the rows of the next Load: with kind 1 the SQL text source (key
    // unused), with kind 3 the stored query named source with key as its
    // one parameter. True when the rows could be read, also when there are
    // none; false for a statement the database refuses, an unknown kind, no
    // connection, or a stored query the database lacks (shown as the
    // database error box).
    bool Open(const QString& source, int nKind, int32_t nKey);

    // Replaces the entries by the rows the last Open read, in their order,
    // and selects the first one (none when there are no rows); after an
    // Open that failed the list is left empty and the result is false. The
    // arguments are those of the maker's interface and are not used.
    // Identifiers are read from 16- or 32-bit integer columns, texts from
    // text columns; a value of another type reads as 0 or as no text.
    bool Load(int nFlags, const void* pFilter, const void* pExtra);

    // Selects the first entry whose identifier is nID; with none such, no
    // entry is selected, so the list never names what it does not hold.
    void SelectValue(int32_t nID);
    // The selected entry's identifier; -1 when nothing is selected.
    int32_t RetrieveValue() const;

    // The column of the rows that holds a language's description, for lists
    // whose texts come in several languages; 0 at construction.
    void SetLangCol(int nLangCol) { m_nLangCol = nLangCol; }
    int GetLangCol() const { return m_nLangCol; }
    // Does nothing: the entries keep the texts Load gave them, whatever the
    // language column.
    void UpdateDescLang() {}

private:
    ADOConn* m_pConn = nullptr;
    int m_nIDColumn = 0;
    int m_nTextColumn = 1;
    int m_nLangCol = 0;
    std::unique_ptr<ADORecSet> m_pRs;
};

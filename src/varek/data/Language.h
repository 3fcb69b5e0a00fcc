#pragma once

// Texts in the user's language, by description identifier, from the
// archive's LINGUE table (schema.sql). The host opens one and hands it to
// the component, which labels its dialog with it.
//
//   CLanguage language;
//   language.Open(&conn, QStringLiteral("EN"), true);   // seek on LINGUE_IDDESCR
//   QString storage;
//   QString label(language.GetDescrizione(43070, storage));
//
// A description that is NULL, or longer than the buffer's 19999 code
// units, reads as an empty text.

#include <cstdint>
#include <memory>

#include <QChar>
#include <QString>

#include "varek/varek_export.h"

class ADOConn;
class ADORecSet;

class VAREK_EXPORT CLanguage {
public:
    static constexpr int32_t kDescrizioneSize = 20000;  // code units, terminator included

    CLanguage();
    ~CLanguage();

    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

    // Opens the rows of language lingua (LINGUE.LINGUA) on pConn and binds
    // their DESCRIZIONE to the description buffer; bUsaIndice chooses
    // seeking on the index LINGUE_IDDESCR over a search by criterion. True
    // when the table could be read; m_bAttivo says the same afterwards. A
    // language without rows is active and finds no text.
    bool Open(ADOConn* pConn, const QString& lingua, bool bUsaIndice);

    // The description D into strBuffer, and a pointer to its text, valid
    // until strBuffer changes: " " when the object is not active, the
    // library's own empty text (valid for ever) when D is not in the table
    // or its description is unusable. Seeking on a table without the index
    // shows "Verificare presenza indice per tabella linguaggi" and goes on
    // with the current row.
    const QChar* GetDescrizione(int32_t nIDDescr, QString& strBuffer);

    bool m_bAttivo = false;
    ADORecSet* m_pRsLingua = nullptr;  // owned
    bool m_bUsaIndice = false;
    char16_t m_szDescrizione[kDescrizioneSize] = {};
    int32_t m_nStatoDescrizione = 0;  // adFldOK (0) when the buffer holds the current row's text

private:
    std::unique_ptr<ADORecSet> m_RsLingua;
};

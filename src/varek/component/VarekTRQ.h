#pragma once

// The drawing component: one object per drawing the host shows.
//
//   CVarekTRQ drawing(&calcDb, &drawingDb, QStringLiteral("/srv/drawings/"), &headerDb, &coil, &lang);
//   drawing.m_nModo = 1;                       // coil mode
//   drawing.m_pOpzioni = &options;
//   drawing.SetDrawingType(category, &coil, -1, calculation);
//   drawing.CreaElencoQuote(&provider, nullptr, true);
//   for (const auto& q : *drawing.GetElencoQuote()) use(q->Valore);
//
// All members are public: the host writes m_nModo and m_pOpzioni itself and
// may read the others. Connections, records, the language object and the
// provider belong to the host and must outlive every call that uses them.

#include <cstdint>
#include <functional>

#include <QString>
#include <QStringList>

#include "tolvex/Dib.h"
#include "varek/component/Records.h"
#include "varek/dimensions/QuotaInfo.h"
#include "varek/dimensions/TokenBudget.h"
#include "varek/expr/Calculator.h"
#include "varek/varek_export.h"

class ADOConn;
class ADORecSet;
class CDC;
class CLanguage;
namespace varek {
struct ConditionQuantities;
struct Evaluation;
}  // namespace varek
class QWidget;
struct CRect;

class VAREK_EXPORT CVarekTRQ {
    // The selection dialog reloads the dimension list after each choice.
    friend class CSelDisegnoDlg;

public:
    // Tokens of postfix formulas one calculation may evaluate; see ComputeExpression.
    static constexpr int32_t kMaxCalculationTokens = varek::kMaxCalculationTokens;

    // C1: stored calculations; C2: drawing data (C1 when none); P: base
    // folder of the bitmaps; C3: header data; G: the geometry the dialog
    // reads; L: the language object. Nothing is read or loaded here.
    CVarekTRQ(ADOConn* pConnCalcoli, ADOConn* pConnDisegni, QString strPath,
              ADOConn* pConnCollettori, geom* pGeom, CLanguage* pLanguage);
    virtual ~CVarekTRQ();

    CVarekTRQ(const CVarekTRQ&) = delete;
    CVarekTRQ& operator=(const CVarekTRQ&) = delete;

    // Drawing choice and loading.
    bool SetDrawingType(int32_t nCategoria, geom* pGeom, int32_t nIDDisegno, int32_t nIDCalcolo);
    bool LoadDrawing(int32_t nIDDisegno, bool bSenzaQuote, geom* pGeom, int16_t nSlot);
    void SelectDrawing(QWidget* pParent, int32_t nSceltaCategoria);
    void CloseRecordset();

    int32_t GetIDDisegno() const { return m_nIDDisegno; }
    int32_t GetCategoria() const { return m_nCategoria; }
    // 1 gives the first slot, any other value the second.
    CDib* GetDisegnoBMP(int16_t nSlot) { return nSlot == 1 ? &m_Dib : &m_Dib2; }

    // Dimensions.
    void ClearMemStruct();
    bool LoadQuoteInfo(int32_t nIDDisegno, int32_t nParam2, int32_t nParam3, int32_t nParam4,
                       int32_t nTipo);
    void CalcolaValoreQuote(bool bForzato);
    CQuotaList* GetElencoQuote();
    bool CaricaValoriQuote(ADOConn* pConn, int32_t nIDCalcolo);
    bool CreaElencoQuote(COtherClass* pProvider, ADOConn* pConn, bool bValoriSalvati);
    void ImpostaSporgenzeCollettori(int32_t nRanghi, int32_t nNonUsato, int32_t nCollettore1,
                                    int32_t nCollettore2, int32_t nTipoBatteria, ADOConn* pConn);

    // An infix display condition with IDIMG, NCOLL, NC and CANALE replaced
    // by the current drawing's, geometry's and options' values. Never fails:
    // a formula with errors yields whatever the parser returns for it.
    double EvaluateExpression(QString strCond);
    // The text EvaluateExpression hands to the parser: the quantities
    // replaced and a leading "=" dropped.
    QString PrepareCondition(QString strCond) const;

    // Painting.
    void Draw(CDC* pDC, CRect* pRect, bool bQuote, int16_t nSlot);
    void DrawInRect(CDC* pDC, CRect* pRect, bool bQuote, int16_t nSlot);

protected:
    // Asks the provider, when one is attached, for measure nIDMisura into pQuota.
    void GetVal(SQuotaInfo* pQuota, int32_t nIDMisura);

    bool LoadElencoQuote();

    // Evaluates a postfix formula on m_Calculator, leaving its value on top.
    // False when a dimension reference lies outside the list, or closes a
    // cycle: a dimension whose formula is being evaluated through a
    // reference is referred to again while its formula would run again.
    // The reading stops there; a false nested evaluation is absorbed by the
    // reference that started it.
    //
    // One calculation (a pass of CalcolaValoreQuote, a load of the dimension
    // definitions, or a call outside both) evaluates at most
    // kMaxCalculationTokens tokens, those of referenced formulas included:
    // each reference runs its dimension's formula again, so dimensions that
    // refer to the next one twice double the work per dimension, and a long
    // chain of references costs its length squared. Once the budget is
    // spent, every formula of the calculation fails at its next token as at
    // a cycle, and the calculation shows, once, the application box
    // "Dimension formulas stopped after <n> steps: the drawing's dimensions
    // refer to each other too often. The formulas not worked out give 0."
    // with n = kMaxCalculationTokens. Sound archives need a small fraction
    // of the budget.
    bool ComputeExpression(QString strExpr);

    // Opens a calculation on the token budget of ComputeExpression for its
    // lifetime, unless one is open already.
    class CCalculationScope {
    public:
        explicit CCalculationScope(CVarekTRQ& component) : m_Scope(component.m_Budget) {}

    private:
        varek::CalculationScope m_Scope;
    };
    varek::TokenBudget m_Budget;  // of the open calculation

    void DrawDisQuote(CDC* pDC, CRect rect, int32_t nOffsetX, int32_t nOffsetY, bool bQuote,
                      int16_t nSlot);

private:
    // What the formulas of a calculation on this component work on.
    varek::Evaluation Evaluation();
    // The quantities display conditions name, from the current drawing,
    // geometry and options.
    varek::ConditionQuantities Quantities() const;
    // GetVal, as the formulas ask for measures.
    const std::function<void(SQuotaInfo*, int32_t)> m_Measure = [this](SQuotaInfo* q, int32_t id) { GetVal(q, id); };
    // SetDrawingType without its snapshot and record-keeping.
    bool ChooseDrawing(int32_t nCategoria, geom* pGeom, int32_t nIDDisegno, int32_t nIDCalcolo);
    // LoadDrawing without its record-keeping.
    bool SearchDrawing(int32_t nIDDisegno, bool bSenzaQuote, geom* pGeom, int16_t nSlot);
    // LoadElencoQuote without its snapshot and record-keeping.
    bool ReadElencoQuote();
    // Marks the list loaded and takes the drawing's placement from its
    // archive row.
    void ReadPlacement();

public:
    int32_t m_nModo = 0;           // 1: coil mode; other values: section mode
    int32_t m_nSizeX = 0;          // default width of Draw ("SIZEX")
    int32_t m_nOffsetY = 0;        // default top of Draw ("OFFSETY")
    int32_t m_nOffsetX = 0;        // default left of Draw ("OFFSETX")
    int32_t m_nIDCliente;          // customer of the current drawing; -1 for none
    CLanguage* m_pLanguage;        // the host's language object
    bool m_bDisegnoDisponibile;    // false after a load fell back to the placeholder
    bool m_bQuoteCaricate = false; // the dimension list was loaded
    ADORecSet* m_pRsArchivio;      // the category's drawing archive, owned
    int32_t m_nVariante;           // arrangement number plus construction offsets
    QString m_strNomeFileAttacchi; // attachments file of the current drawing
    SOpzioniDisegno* m_pOpzioni;   // the host's construction options
    COtherClass* m_pProvider;      // the host's value provider
    CQuotaList m_ElencoQuote;      // the dimension list, owned
    ADOConn* m_pConnCollettori;    // header data
    geom* m_pGeomHost;             // the geometry given at construction
    QString m_strFileDisegno;      // the bitmap file last loaded from the archive
    QString m_strPath;             // base folder of the drawing archive
    geom* m_pGeom = nullptr;       // the geometry given to SetDrawingType
    int32_t m_nIDDisegno;          // the current drawing; -1 for none
    int32_t m_nIDOpzione;          // the current drawing's option; -1 for none
    int32_t m_nIDCalcolo = -1;     // the host's calculation with stored values
    ADOConn* m_pConnCalcoli;       // stored calculations
    ADOConn* m_pConnDisegni;       // drawing archive, options and dimension definitions
    int32_t m_nCategoria = -1;     // the current drawing category
    CDib m_Dib;                    // first bitmap slot
    CDib m_Dib2;                   // second bitmap slot
    CCalculator m_Calculator;      // evaluation stack of the postfix formulas

    // What the last LoadDrawing did. When the placeholder appears, the
    // first thing a maintainer asks is which names were tried.
    struct SCaricamento {
        bool bEseguito = false;  // a LoadDrawing has run on this component
        bool bEsito = false;     // what it returned
        QStringList lstProvati;  // every name it tested for a file, in order; the placeholder is loaded untested
        QString strFile;         // the file it loaded into its slot, placeholder included; empty for none
        QString strRifiuto;      // the last statement the archive refused while the drawing and its
                                 // dimensions were chosen and loaded, on one line; empty for none
        QString strCorrispondenza;  // the file on disk the last name found matched only as Windows matches
                                    // names ("\" between folders, any letter case); empty otherwise
    };
    SCaricamento m_UltimoCaricamento;
};

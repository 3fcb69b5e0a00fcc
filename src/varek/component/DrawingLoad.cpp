// Loading a drawing's bitmap: its archive row, its composed file name, the
// fallbacks and the placeholder.

#include <QFile>
#include <QFileInfo>

#include "varek/component/BitmapName.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/RecordSet.h"

namespace {

const QLatin1String kPlaceholder("CONFIGURATION NOT AVAILABLE.bmp");

// Whether path names a regular file that can be opened for reading.
bool CanOpen(const QString& path) {
    if (!QFileInfo(path).isFile())
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

}  // namespace

bool CVarekTRQ::LoadDrawing(int32_t nIDDisegno, bool bSenzaQuote, geom* pGeom, int16_t nSlot) {
    m_UltimoCaricamento = {};
    m_UltimoCaricamento.bEseguito = true;
    m_UltimoCaricamento.bEsito = SearchDrawing(nIDDisegno, bSenzaQuote, pGeom, nSlot);
    return m_UltimoCaricamento.bEsito;
}

bool CVarekTRQ::SearchDrawing(int32_t nIDDisegno, bool bSenzaQuote, geom* pGeom, int16_t nSlot) {
    m_nIDDisegno = -1;
    m_bDisegnoDisponibile = true;
    if (!m_pRsArchivio)
        return false;
    ADORecSet& rs = *m_pRsArchivio;
    if (!rs.Find(QString::asprintf("IDIMG=%d", nIDDisegno)) && !rs.Find(QStringLiteral("STANDARD = TRUE")))
        return false;

    const QString catPath = rs.GetFieldValue(QStringLiteral("CATPATH")).bstrVal;
    const QString stored = m_strPath + catPath + rs.GetFieldValue(QStringLiteral("NOMEFILE")).bstrVal;
    m_strNomeFileAttacchi = rs.GetFieldValue(QStringLiteral("NOMEFILEATTACCHI")).bstrVal;
    const int32_t cliente = rs.GetFieldValue(QStringLiteral("IDCLIENTE")).lVal;
    m_nIDCliente = cliente == 0 ? -1 : cliente;

    const BitmapName composed = ComposeBitmapName(stored, m_nVariante, m_pOpzioni, pGeom, bSenzaQuote);
    if (composed.externalPlatesInName && m_pOpzioni)
        m_pOpzioni->PiastreEsterne = 1;

    CDib& dib = nSlot == 2 ? m_Dib2 : m_Dib;
    const auto tryName = [this](const QString& name) {
        m_UltimoCaricamento.lstProvati << name;
        return CanOpen(name);
    };
    const auto load = [&](const QString& name) {
        if (dib.Load(name)) {
            m_nIDDisegno = nIDDisegno;
            m_strFileDisegno = name;
            m_UltimoCaricamento.strFile = name;
        }
        return true;
    };

    QString name = composed.name;
    QString suffix = composed.suffix;
    if (tryName(name))
        return load(name);
    bool found = false;
    if (suffix.contains(QLatin1String("A2"))) {
        name.chop(suffix.size());
        suffix = QStringLiteral("-A1.bmp");
        name += suffix;
        found = tryName(name);
    }
    if (bSenzaQuote && composed.cut >= 0 && !found) {
        const QString withDimensionsMark = name;
        name = name.left(name.indexOf(QLatin1String("-NQ"))) + suffix;
        found = tryName(name);
        if (!found)
            name = withDimensionsMark;
    }
    if (found)
        return load(name);
    if (m_pOpzioni && m_pOpzioni->Canale) {
        const qsizetype bca = name.indexOf(QLatin1String("-BCA"));
        if (bca >= 0) {
            name.remove(bca, 4);
            if (tryName(name))
                return load(name);
        }
    }

    const QString placeholder = m_strPath + catPath + kPlaceholder;
    m_bDisegnoDisponibile = false;
    if (CanOpen(placeholder) && dib.Load(placeholder)) {
        m_nIDDisegno = nIDDisegno;
        m_UltimoCaricamento.strFile = placeholder;
    }
    return false;
}

void CVarekTRQ::CloseRecordset() {
    if (m_pRsArchivio) {
        m_pRsArchivio->Close();
        delete m_pRsArchivio;
    }
    m_pRsArchivio = nullptr;
}

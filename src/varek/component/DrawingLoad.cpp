// Loading a drawing's bitmap: its archive row, its composed file name, the
// fallbacks and the placeholder.

#include "varek/component/BitmapFile.h"
#include "varek/component/BitmapName.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/RecordSet.h"

namespace {

const QLatin1String kPlaceholder("CONFIGURATION NOT AVAILABLE.bmp");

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
    // The file the last name found stands for: the name itself, or the one
    // on disk that an archive from Windows meant by it.
    BitmapFiles files(m_strPath);
    QString file;
    const auto tryName = [&](const QString& name) {
        m_UltimoCaricamento.lstProvati << name;
        const BitmapMatch match = files.Find(name);
        file = match.file;
        m_UltimoCaricamento.strCorrispondenza = match.windowsName ? match.file : QString();
        return match.found;
    };
    const auto load = [&](const QString&) {
        if (dib.Load(file)) {
            m_nIDDisegno = nIDDisegno;
            m_strFileDisegno = file;
            m_UltimoCaricamento.strFile = file;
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

    // The placeholder of an archive from Windows sits in the folder its
    // category's "\" path meant.
    // It passes the same file test as every name tried: a pipe or a device
    // under its name would block the load.
    const BitmapMatch placeholder = files.Find(m_strPath + catPath + kPlaceholder);
    m_bDisegnoDisponibile = false;
    if (placeholder.found && dib.Load(placeholder.file)) {
        m_nIDDisegno = nIDDisegno;
        m_UltimoCaricamento.strFile = placeholder.file;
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

#pragma once

// The fields of the host's records by name, for reading them from the
// command line and JSON and for printing them back. Each visitor calls
// f(name, field) for every field in declaration order.

#include <map>

#include <QJsonValue>
#include <QString>

#include "Cli.h"
#include "varek/component/Records.h"
#include "varek/dimensions/QuotaInfo.h"

namespace varek::cli {

template <typename F>
void ForEachField(geom& g, F&& f) {
    f("Nome", g.Nome);
    f("NC", g.NC);
    f("Ranghi", g.Ranghi);
    f("CodiceBatteria", g.CodiceBatteria);
    f("CircuitiPA", g.CircuitiPA);
    f("DatoSporgenze", g.DatoSporgenze);
    f("Collettore1", g.Collettore1);
    f("NCOLL", g.NCOLL);
    f("ParametroQuote3", g.ParametroQuote3);
    f("Collettore2", g.Collettore2);
    f("DisposizioneCircuiti", g.DisposizioneCircuiti);
}

template <typename F>
void ForEachField(SOpzioniDisegno& o, F&& f) {
    f("TipoSeparatore", o.TipoSeparatore);
    f("DatoSeparatore", o.DatoSeparatore);
    f("PiastreEsterne", o.PiastreEsterne);
    f("BordoAlto", o.BordoAlto);
    f("UnCircuito", o.UnCircuito);
    f("Box", o.Box);
    f("Separatore", o.Separatore);
    f("BacinellaPiana", o.BacinellaPiana);
    f("BacinellaInclinata", o.BacinellaInclinata);
    f("BacinellaIntermedia", o.BacinellaIntermedia);
    f("Canale", o.Canale);
}

template <typename F>
void ForEachField(SQuotaInfo& q, F&& f) {
    f("IDQuoteDis", q.IDQuoteDis);
    f("ValoreTesto", q.ValoreTesto);
    f("Valore", q.Valore);
    f("ValoreStd", q.ValoreStd);
    f("PosX", q.PosX);
    f("PosY", q.PosY);
    f("PosXP", q.PosXP);
    f("PosYP", q.PosYP);
    f("Orientamento", q.Orientamento);
    f("ValoreInt", q.ValoreInt);
    f("Min", q.Min);
    f("Max", q.Max);
    f("IDMisuraStd", q.IDMisuraStd);
    f("IDQuota", q.IDQuota);
    f("Expr", q.Expr);
    f("ExprMin", q.ExprMin);
    f("ExprMax", q.ExprMax);
    f("ExprStd", q.ExprStd);
    f("Type", q.Type);
    f("Variabile", q.Variabile);
    f("Descrizione", q.Descrizione);
    f("Cond", q.Cond);
    f("ValoreCond", q.ValoreCond);
}

// Sets one field from command-line text; what names the option for errors.
void AssignText(int32_t& field, const QString& text, const QString& what);
void AssignText(int16_t& field, const QString& text, const QString& what);
void AssignText(double& field, const QString& text, const QString& what);
void AssignText(QString& field, const QString& text, const QString& what);

// Sets one field from a JSON value, which must be of the field's kind.
void AssignJson(int32_t& field, const QJsonValue& v, const QString& what);
void AssignJson(int16_t& field, const QJsonValue& v, const QString& what);
void AssignJson(double& field, const QJsonValue& v, const QString& what);
void AssignJson(QString& field, const QJsonValue& v, const QString& what);

// Applies "NAME=VALUE,NAME=VALUE" to a record; an unknown name or a bad
// value is a usage error naming it.
template <typename Record>
void AssignFields(Record& r, const QString& list, const QString& option) {
    if (list.isEmpty())
        return;
    for (const QString& item : list.split(QLatin1Char(','))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = item.left(eq);
        if (eq < 0)
            throw UsageError(option + QStringLiteral(": expected NAME=VALUE, got \"") + item + QLatin1Char('"'));
        bool found = false;
        ForEachField(r, [&](const char* field, auto& value) {
            if (name == QLatin1String(field)) {
                AssignText(value, item.mid(eq + 1), option + QLatin1Char(' ') + name);
                found = true;
            }
        });
        if (!found)
            throw UsageError(option + QStringLiteral(": unknown field \"") + name + QLatin1Char('"'));
    }
}

// Writes every field of the record as keys of the object being written.
template <typename Record>
void WriteFields(Json& json, Record& r) {
    ForEachField(r, [&json](const char* name, auto& value) { json.Key(QLatin1String(name)).Value(value); });
}

// Writes the record as one JSON object.
template <typename Record>
void WriteRecord(Json& json, Record& r) {
    json.BeginObject();
    WriteFields(json, r);
    json.EndObject();
}

// Reads a dimension list from a JSON file: an array of objects keyed by
// field names; absent keys keep a new record's values.
CQuotaList ReadDims(const QString& path);

// A deep copy, records and all.
CQuotaList CopyDims(const CQuotaList& dims);

// The host's provider as the commands play it: it answers the measures it
// was given and leaves the record unchanged for any other identifier.
class MeasureProvider : public COtherClass {
public:
    // Adds "ID=VALUE" from a --measure option.
    void Add(const QString& assignment);
    void Set(int32_t id, double value) { m_Values[id] = value; }
    void GetVal(SQuotaInfo* pQuota, int32_t nIDMisura) override;

private:
    std::map<int32_t, double> m_Values;
};

}  // namespace varek::cli

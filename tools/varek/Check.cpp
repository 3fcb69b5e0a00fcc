// varek check: every configuration of an archive run as a host runs it, and
// every fault a customer would see reported before one sees it.
//
//   varek check --db archive.db --bitmaps /srv/drawings/ --json > findings.json
//   varek check --db archive.db --bitmaps /srv/drawings/ -j 8 --html review/

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include <unistd.h>

#include <sqlite3.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>

#include "Commands.h"
#include "Drawing.h"
#include "Fields.h"

#include "framework/DC.h"
#include "framework/Profile.h"
#include "tolvex/Dib.h"
#include "varek/component/BitmapName.h"
#include "varek/data/SchemaSql.h"
#include "varek/data/SqliteEngine.h"
#include "varek/expr/Condition.h"
#include "varek/expr/FormulaParser.h"
#include "varek/expr/Numbers.h"
#include "varek/render/Drawing.h"
#include "varek/render/Painting.h"

namespace varek::cli {

namespace {

// The picture a host's dialog shows a drawing in.
const QSize kDialogSize(1000, 700);
// The pictures of the HTML page: the contact sheet's, and the larger one
// of a configuration with findings.
const QSize kSheetSize(240, 168);
const QSize kMarkedSize(480, 336);

struct Finding {
    QString kind;
    std::optional<int32_t> category;
    std::optional<int32_t> drawing;
    std::optional<int32_t> option;
    QString variant;  // the options that reproduce the configuration with varek render
    std::optional<int32_t> dimension;
    QString message;
    QStringList names;

    auto Key() const { return std::tie(kind, category, drawing, option, variant, dimension, message, names); }
    bool operator<(const Finding& o) const { return Key() < o.Key(); }
};

// A read-only look at an archive's own tables, for what the component does
// not read through its recordsets: the schema and the lists the walk takes.
class Archive {
public:
    explicit Archive(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw UsageError(path + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_Db)));
    }
    Archive(const char* sql, bool) {
        sqlite3_open(":memory:", &m_Db);
        sqlite3_exec(m_Db, sql, nullptr, nullptr, nullptr);
    }
    ~Archive() { sqlite3_close(m_Db); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Every row of sql as texts; nothing when the statement fails.
    std::vector<QStringList> Rows(const QString& sql) const {
        std::vector<QStringList> rows;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_Db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                row << (text ? QString::fromUtf8(text) : QString());
            }
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        return rows;
    }

    // Column name to declared type, in order; empty for a missing table.
    std::vector<std::pair<QString, QString>> Columns(const QString& table) const {
        std::vector<std::pair<QString, QString>> columns;
        for (const QStringList& r : Rows(QStringLiteral("PRAGMA table_info([%1])").arg(table)))
            columns.emplace_back(r[1].toUpper(), r[2]);
        return columns;
    }

private:
    sqlite3* m_Db = nullptr;
};

const char* VariantName(VARTYPE t) {
    switch (t) {
    case VT_I2: return "a 16-bit integer";
    case VT_I4: return "a 32-bit integer";
    case VT_R8: return "a double";
    case VT_BSTR: return "a text";
    case VT_BOOL: return "a boolean";
    case VT_UI1: return "an 8-bit integer";
    case VT_R4: return "a single";
    case VT_CY: return "a currency";
    case VT_DATE: return "a date";
    case VT_EMPTY: return "its value's own kind";
    default: return "bytes";
    }
}

struct Configuration {
    int32_t category = 0;
    int32_t drawing = 0;
    std::optional<int32_t> option;
    int32_t mode = 1;
    int32_t variant = 1;
    geom g;
    SOpzioniDisegno o;
    QString label;
};

// A configuration as the HTML page shows it.
struct Picture {
    int32_t category = 0;
    int32_t drawing = 0;
    QString label;
    QByteArray sheet;                      // PNG of the contact sheet
    std::map<QString, QByteArray> marked;  // by kind of finding: PNG with the values it names outlined
};

// What the check is after the walk: the findings and what was loaded.
struct Report {
    std::set<Finding> findings;
    int configurations = 0;
    std::vector<Picture> pictures;  // with --html, one for each configuration in walk order
};

// What one configuration gave, kept apart until the walk ends so that the
// findings and the names tried come together in walk order on any number
// of threads.
struct Outcome {
    std::vector<Finding> findings;
    std::optional<Finding> placeholder;
    QString file;       // the drawing's own file it loaded, if any
    QStringList tried;  // the names its load tried, when it showed the placeholder
    QByteArray sheet;
    std::map<QString, QByteArray> marked;  // by kind of finding
};

// "--variant 42 --opt BacinellaPiana=1": the arguments of varek render that
// show the configuration; fields at their defaults are left out.
QString Label(const Configuration& c, const geom& baseG, const SOpzioniDisegno& baseO) {
    QStringList parts;
    if (c.mode != 1)
        parts << QStringLiteral("--mode %1").arg(c.mode);
    if (c.variant != 1)
        parts << QStringLiteral("--variant %1").arg(c.variant);
    QStringList fields;
    geom g = c.g;
    geom b = baseG;
    std::map<QString, QString> base;
    ForEachField(b, [&](const char* n, auto& v) { base[QLatin1String(n)] = QVariant::fromValue(v).toString(); });
    ForEachField(g, [&](const char* n, auto& v) {
        const QString s = QVariant::fromValue(v).toString();
        if (s != base[QLatin1String(n)])
            fields << QLatin1String(n) + QLatin1Char('=') + s;
    });
    if (!fields.isEmpty())
        parts << QStringLiteral("--geom ") + fields.join(QLatin1Char(','));
    fields.clear();
    base.clear();
    SOpzioniDisegno o = c.o;
    SOpzioniDisegno bo = baseO;
    ForEachField(bo, [&](const char* n, auto& v) { base[QLatin1String(n)] = QVariant::fromValue(v).toString(); });
    ForEachField(o, [&](const char* n, auto& v) {
        const QString s = QVariant::fromValue(v).toString();
        if (s != base[QLatin1String(n)])
            fields << QLatin1String(n) + QLatin1Char('=') + s;
    });
    if (!fields.isEmpty())
        parts << QStringLiteral("--opt ") + fields.join(QLatin1Char(','));
    return parts.join(QLatin1Char(' '));
}

// The first word of a display condition that names a quantity no one sets
// for conditions, with its 1-based position in cond and what it is. The
// component replaces IDIMG, NCOLL, NC and CANALE alone, written in
// capitals, and the parser knows numbers and its function names; so a
// field of the geometry or the options, a reference to a dimension or a
// measure, or one of the four in other letters is a value never set (the
// parser stops at it), and a function that would read a section's data
// yields its argument whatever the section is. A word made of the four,
// the functions that compute and digits ("SQR16", "CANALE2") is known;
// any other word is left to the parser's refusal.
std::optional<std::pair<int, QString>> UnsetQuantity(const QString& cond) {
    struct Names {
        QStringList quantities{QStringLiteral("IDIMG"), QStringLiteral("NCOLL"), QStringLiteral("NC"),
                               QStringLiteral("CANALE")};
        QStringList computing, reading;
        std::map<QString, QString> fields;  // in capitals, to what they are
        Names() {
            const CFormulaParser& parser = TheFormulaParser();
            for (int i = CFormulaParser::kFirstFunction; i <= CFormulaParser::kLastFunction; ++i) {
                const QString& name = parser.FunctionName(i);
                (i <= CFormulaParser::kLastComputing || name == QLatin1String("IF") || name == QLatin1String("MAX")
                     ? computing
                     : reading)
                    << name;
            }
            geom g;
            ForEachField(g, [&](const char* n, auto&) {
                fields.emplace(QString::fromLatin1(n).toUpper(), QStringLiteral("a field of the geometry"));
            });
            SOpzioniDisegno o;
            ForEachField(o, [&](const char* n, auto&) {
                fields.emplace(QString::fromLatin1(n).toUpper(), QStringLiteral("a field of the options"));
            });
        }
    };
    static const Names names;
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    const QStringList& quantities = names.quantities;
    const QStringList& computing = names.computing;
    const QStringList& reading = names.reading;
    const std::map<QString, QString>& fields = names.fields;
    // Whether w from at on is made of the four, computing functions and digits.
    const std::function<bool(const QString&, int)> known = [&](const QString& w, int at) {
        if (at == w.size())
            return true;
        if (w[at].isDigit())
            return known(w, at + 1);
        for (const QString& q : quantities)
            if (QStringView(w).mid(at).startsWith(q) && known(w, at + int(q.size())))
                return true;
        for (const QString& f : computing)
            if (QStringView(w).mid(at).startsWith(f, Qt::CaseInsensitive) && known(w, at + int(f.size())))
                return true;
        return false;
    };
    for (QRegularExpressionMatchIterator it = word.globalMatch(cond); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString w = m.captured();
        const int position = int(m.capturedStart()) + 1;
        if (known(w, 0))
            continue;
        const QString upper = w.toUpper();
        if (w.startsWith(QLatin1String("IN_")))
            return std::make_pair(position,
                                  w + QStringLiteral(" refers to a dimension, whose values conditions are not given"));
        if (w.startsWith(QLatin1String("ID_DIM")))
            return std::make_pair(position, w + QStringLiteral(" refers to a measure, which conditions are not given"));
        for (const QString& q : quantities)
            if (upper == q)
                return std::make_pair(
                    position, QStringLiteral("%1 is not replaced: the component replaces %2 in capitals only").arg(w, q));
        if (const auto f = fields.find(upper); f != fields.end())
            return std::make_pair(position, QStringLiteral("%1 is %2, which conditions are not given").arg(w, f->second));
        for (const QString& f : reading)
            if (upper.startsWith(f))
                return std::make_pair(
                    position, QStringLiteral(
                                  "%1 would read a section's data, which no configuration sets: it yields its argument")
                                  .arg(f));
    }
    return std::nullopt;
}

// One thread's share of the walk: its own connections and snapshots (a
// connection belongs to one thread at a time), a component for each
// configuration, and its own measurements of text.
class Worker {
public:
    Worker(const Drawing& options, bool pictures) : m_Options(options), m_bPictures(pictures) { Open(); }

    Outcome Run(const Configuration& cfg) {
        Outcome out;
        m_pOut = &out;
        m_Placed.clear();
        m_Hidden.clear();
        m_Overlapping.clear();
        geom g = cfg.g;
        SOpzioniDisegno o = cfg.o;
        CVarekTRQ c(m_pCalcs, &m_Drawings, m_Options.bitmaps, m_pHeaders, &g, nullptr);
        c.m_nModo = cfg.mode;
        c.m_nVariante = cfg.variant;
        c.m_pOpzioni = &o;
        c.SetDrawingType(cfg.category, &g, cfg.drawing, -1);
        // The construction variant sets the plates from its row; the dialog's
        // plates button sets them again afterwards and reloads the drawing.
        if (cfg.o.PiastreEsterne && !o.PiastreEsterne && c.GetIDDisegno() != -1) {
            o.PiastreEsterne = 1;
            c.LoadDrawing(c.GetIDDisegno(), false, &g, 1);
        }
        const CVarekTRQ::SCaricamento& load = c.m_UltimoCaricamento;
        if (load.bEseguito && c.m_bDisegnoDisponibile && !load.strFile.isEmpty())
            out.file = QFileInfo(load.strFile).absoluteFilePath();
        if (!load.bEseguito)
            return out;
        if (!c.m_bDisegnoDisponibile) {
            out.tried = load.lstProvati;
            out.placeholder = Finding{QStringLiteral("placeholder"),
                                      cfg.category,
                                      cfg.drawing,
                                      cfg.option,
                                      cfg.label,
                                      std::nullopt,
                                      QStringLiteral("the configuration shows the \"not available\" picture"),
                                      load.lstProvati};
            Paint(c, out);
            return out;
        }
        MeasureProvider provider;
        c.CreaElencoQuote(&provider, nullptr, false);
        const CQuotaList& list = *c.GetElencoQuote();
        CheckFormulas(cfg, list);
        CheckConditions(cfg, list, g, o, c.GetIDDisegno());
        const QSize size = c.m_Dib.GetSize();
        if (!size.isEmpty())
            CheckPlaces(cfg, c, list, size);
        Paint(c, out);
        return out;
    }

    // The values' places at the archive's size and in the dialog.
    void CheckPlaces(const Configuration& cfg, const CVarekTRQ& c, const CQuotaList& list, QSize size) {
        const int fontH = GetProfileInt(QStringLiteral("Options"), QStringLiteral("FontH"), 100);
        if (const std::optional<CRect> r = varek::DrawPlacement(nullptr, size, c.m_nOffsetX, c.m_nOffsetY, c.m_nSizeX))
            CheckTexts(cfg, list, *r, r->left, r->top, size, fontH, QStringLiteral("at the archive's size"));
        CRect area(0, 0, kDialogSize.width(), kDialogSize.height());
        area.DeflateRect(5);
        const FittedDrawing fitted = FitDrawing(area, size.width(), size.height());
        CheckTexts(cfg, list, fitted.rect, fitted.dx, fitted.dy, size, fontH, QStringLiteral("in the dialog"), &m_Placed);
    }

private:
    void Add(Finding f) { m_pOut->findings.push_back(std::move(f)); }

    void Open() {
        const auto open = [](ADOConn& conn, const QString& path, const char* option) {
            const varek::data::Status s = conn.Open(path);
            if (!s.ok())
                throw UsageError(QLatin1String(option) + QStringLiteral(": ") + s.message);
        };
        open(m_Drawings, m_Options.db, "--db");
        m_Snapshots.emplace_back(std::make_unique<CSnapshot>(&m_Drawings));
        m_pCalcs = &m_Drawings;
        m_pHeaders = &m_Drawings;
        if (!m_Options.calcDb.isEmpty()) {
            open(m_Calcs, m_Options.calcDb, "--calc-db");
            m_Snapshots.emplace_back(std::make_unique<CSnapshot>(&m_Calcs));
            m_pCalcs = &m_Calcs;
        }
        if (!m_Options.headersDb.isEmpty()) {
            open(m_Headers, m_Options.headersDb, "--headers-db");
            m_Snapshots.emplace_back(std::make_unique<CSnapshot>(&m_Headers));
            m_pHeaders = &m_Headers;
        }
    }

    // Static faults of the value formulas, each named by its token: a token
    // that is no number, one that starts like an operator and is none ("-5",
    // which the calculator skips), an operator without its operands, a
    // reference outside the list; and references that close a cycle.
    void CheckFormulas(const Configuration& cfg, const CQuotaList& list) {
        std::map<int, std::vector<int>> edges;
        const auto finding = [&](int32_t dimension, const QString& message) {
            Add({QStringLiteral("formula"), cfg.category, cfg.drawing, std::nullopt, QString(), dimension, message, {}});
        };
        for (size_t i = 0; i < list.size(); ++i) {
            const SQuotaInfo& q = *list[i];
            for (const QString* formula : {&q.Expr, &q.ExprStd}) {
                int depth = 0;
                bool broken = false;
                // Told apart in the calculator's order: a reference to a
                // dimension, to a measure, an operator, else a number.
                for (const QString& token : formula->split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                    const QChar first = token.front();
                    if (token.startsWith(QLatin1String("IN_"))) {
                        const int n = varek::LeadingDigits(QStringView(token).mid(3));
                        if (n < 1 || n > int(list.size())) {
                            finding(q.IDQuoteDis, QStringLiteral("\"%1\" refers to dimension %2, the drawing has %3")
                                                      .arg(*formula, token)
                                                      .arg(list.size()));
                            broken = true;
                            break;
                        }
                        edges[int(i)].push_back(n - 1);
                        ++depth;
                    } else if (token.startsWith(QLatin1String("ID_DIM"))) {
                        ++depth;
                    } else if (first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('*') ||
                               first == QLatin1Char('/')) {
                        if (token.size() > 1) {
                            finding(q.IDQuoteDis,
                                    QStringLiteral(
                                        "\"%1\": \"%2\" is no operator; the calculator leaves its stack as it is")
                                        .arg(*formula, token));
                            broken = true;
                            break;
                        }
                        if (depth < 2) {
                            finding(q.IDQuoteDis,
                                    QStringLiteral("\"%1\": \"%2\" has no two values to work on").arg(*formula, token));
                            broken = true;
                            break;
                        }
                        --depth;
                    } else {
                        bool number = false;
                        token.toDouble(&number);
                        if (!number) {
                            finding(q.IDQuoteDis, QStringLiteral("\"%1\": \"%2\" is no number and reads as %3")
                                                      .arg(*formula, token)
                                                      .arg(varek::StrToDouble(token)));
                            broken = true;
                            break;
                        }
                        ++depth;
                    }
                }
                if (!broken && depth > 1)
                    finding(q.IDQuoteDis,
                            QStringLiteral("\"%1\" leaves %2 values; its value is the last").arg(*formula).arg(depth));
            }
        }
        // A reference cycle, reported once with its dimensions in list order.
        std::vector<int> state(list.size(), 0);
        std::vector<int> path;
        std::set<std::vector<int32_t>> cycles;
        std::function<void(int)> visit = [&](int v) {
            state[v] = 1;
            path.push_back(v);
            for (const int w : edges[v]) {
                if (state[w] == 1) {
                    std::vector<int32_t> ids;
                    for (auto it = std::find(path.begin(), path.end(), w); it != path.end(); ++it)
                        ids.push_back(list[*it]->IDQuoteDis);
                    std::sort(ids.begin(), ids.end());
                    cycles.insert(ids);
                } else if (state[w] == 0) {
                    visit(w);
                }
            }
            path.pop_back();
            state[v] = 2;
        };
        for (int v = 0; v < int(list.size()); ++v)
            if (state[v] == 0)
                visit(v);
        for (const auto& ids : cycles) {
            QStringList names;
            for (const int32_t id : ids)
                names << QString::number(id);
            finding(ids.front(), ids.size() == 1
                                     ? QStringLiteral("the formula of dimension %1 refers to itself").arg(ids.front())
                                     : QStringLiteral("the formulas of dimensions %1 refer to each other in a cycle")
                                           .arg(names.join(QStringLiteral(", "))));
        }
    }

    void CheckConditions(const Configuration& cfg, const CQuotaList& list, const geom& g, const SOpzioniDisegno& o,
                         int32_t idImg) {
        const varek::ConditionQuantities quantities{idImg, g.NCOLL, g.NC, o.Canale ? 1 : 0};
        for (const auto& q : list) {
            if (q->Cond.isEmpty())
                continue;
            const varek::ConditionResult r = varek::EvaluateCondition(q->Cond, quantities);
            QString message;
            if (const auto unset = UnsetQuantity(q->Cond)) {
                message = QStringLiteral("\"%1\": position %2: %3 (a condition reads IDIMG, NCOLL, NC and CANALE)")
                              .arg(q->Cond)
                              .arg(unset->first)
                              .arg(unset->second);
                if (!r.message.isEmpty())
                    message += QStringLiteral("; the parser: ") + r.message;
            } else if (!r.message.isEmpty()) {
                message = QStringLiteral("\"%1\": position %2: %3").arg(q->Cond).arg(r.position).arg(r.message);
            }
            if (!message.isEmpty())
                Add({QStringLiteral("condition"),
                     cfg.category,
                     cfg.drawing,
                     std::nullopt,
                     QString(),
                     q->IDQuoteDis,
                     message,
                     {}});
        }
    }

    // Where the ink of text lands relative to the point it is written at,
    // painted as the drawing paints it; empty for text without ink.
    QRect Ink(const QString& text, bool vertical, int pointSize) {
        const auto key = std::make_tuple(text, vertical, pointSize);
        const auto it = m_Ink.find(key);
        if (it != m_Ink.end())
            return it->second;
        constexpr int kHalf = 400;
        QImage image(2 * kHalf, 2 * kHalf, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            CDC dc(&image);
            CQuotaList one;
            auto q = std::make_unique<SQuotaInfo>();
            q->ValoreTesto = text;
            q->PosX = 1;
            q->PosY = 1;
            q->Orientamento = vertical ? 1 : 0;
            one.push_back(std::move(q));
            DrawDimensionTexts(&dc, one, 0, 1, kHalf, kHalf - 1, pointSize);
        }
        QRect ink;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) > 64)
                    ink |= QRect(x - kHalf, y - kHalf, 1, 1);
        }
        m_Ink.emplace(key, ink);
        return ink;
    }

    // placed, when given, receives where each value's ink lands.
    void CheckTexts(const Configuration& cfg, const CQuotaList& list, const CRect& rect, int offsetX, int offsetY,
                    QSize size, int pointSize, const QString& where, std::map<int32_t, QRect>* placedOut = nullptr) {
        const double sx = double(rect.Width()) / size.width();
        const double sy = double(rect.Height()) / size.height();
        const QRect bitmap(rect.left, rect.top, rect.Width(), rect.Height());
        std::vector<std::pair<int32_t, QRect>> placed;
        for (const auto& q : list) {
            const QString text = DrawnText(*q);
            if (text.isNull()) {
                // A hidden value still has its place, which the pictures
                // mark where a condition hides what it should not.
                if (placedOut) {
                    const QRect box = Ink(QStringLiteral("000"), q->Orientamento != 0, pointSize);
                    (*placedOut)[q->IDQuoteDis] = box.translated(varek::TruncToInt32(q->PosX * sx + offsetX),
                                                                 varek::TruncToInt32(q->PosY * sy + offsetY));
                    m_Hidden.insert(q->IDQuoteDis);
                }
                continue;
            }
            const QRect ink = Ink(text, q->Orientamento != 0, pointSize);
            if (ink.isEmpty())
                continue;
            const QRect at = ink.translated(varek::TruncToInt32(q->PosX * sx + offsetX),
                                            varek::TruncToInt32(q->PosY * sy + offsetY));
            if (placedOut)
                (*placedOut)[q->IDQuoteDis] = at;
            if (!bitmap.contains(at))
                Add({QStringLiteral("outside"),
                     cfg.category,
                     cfg.drawing,
                     cfg.option,
                     cfg.label,
                     q->IDQuoteDis,
                     QStringLiteral("\"%1\" %2 leaves the bitmap by %3 pixels (move it from %4, %5)")
                         .arg(text, where)
                         .arg(std::max({bitmap.left() - at.left(), at.right() - bitmap.right(), bitmap.top() - at.top(),
                                        at.bottom() - bitmap.bottom()}))
                         .arg(q->PosX)
                         .arg(q->PosY),
                     {}});
            for (const auto& [other, otherAt] : placed) {
                const QRect both = at.intersected(otherAt);
                if (!both.isEmpty()) {
                    m_Overlapping.emplace_back(other, q->IDQuoteDis);
                    Add({QStringLiteral("overlap"),
                         cfg.category,
                         cfg.drawing,
                         cfg.option,
                         cfg.label,
                         other,
                         QStringLiteral("dimensions %1 and %2 %3 overlap by %4 by %5 pixels")
                             .arg(other)
                             .arg(q->IDQuoteDis)
                             .arg(where)
                             .arg(both.width())
                             .arg(both.height()),
                         {}});
                }
            }
            placed.emplace_back(q->IDQuoteDis, at);
        }
    }

    // The configuration as the dialog shows it, for the contact sheet, and
    // when it has findings larger, a picture for each kind, the values it
    // names outlined in red (dashed where the value is not drawn) and values
    // that overlap shaded.
    void Paint(CVarekTRQ& c, Outcome& out) const {
        if (!m_bPictures)
            return;
        QImage page(kDialogSize, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            CDC dc(&page);
            CRect rect(0, 0, kDialogSize.width(), kDialogSize.height());
            if (c.m_bDisegnoDisponibile) {
                c.DrawInRect(&dc, &rect, true, 1);
            } else if (const std::optional<FittedDrawing> f = varek::PaintFrameAndFit(&dc, rect, c.m_Dib.GetSize())) {
                // The dialog paints a placeholder without its frame's
                // contents; the page shows what the customer is told.
                varek::PaintDrawing(&dc, c.m_Dib, f->rect, f->dx, f->dy, nullptr, 0);
            }
        }
        // The drawing without the dialog's margins, with whatever of its
        // values lies beyond it.
        QRect crop(QPoint(0, 0), kDialogSize);
        if (const QSize size = c.m_Dib.GetSize(); !size.isEmpty()) {
            CRect area(0, 0, kDialogSize.width(), kDialogSize.height());
            area.DeflateRect(5);
            const FittedDrawing fitted = FitDrawing(area, size.width(), size.height());
            QRect shown(fitted.rect.left, fitted.rect.top, fitted.rect.Width(), fitted.rect.Height());
            for (const auto& [id, at] : m_Placed)
                shown |= at;
            crop &= shown.adjusted(-8, -8, 8, 8);
        }
        const QImage drawing = page.copy(crop);
        out.sheet = Png(drawing.scaled(kSheetSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The values each kind of finding names, outlined on a picture of
        // the kind's own.
        std::map<QString, std::set<int32_t>> kinds;
        if (out.placeholder)
            kinds[out.placeholder->kind];
        for (const Finding& f : out.findings) {
            std::set<int32_t>& ids = kinds[f.kind];
            if (f.dimension)
                ids.insert(*f.dimension);
        }
        if (kinds.empty())
            return;
        const QImage larger = drawing.scaled(kMarkedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const double s = double(larger.width()) / drawing.width();
        const auto scaled = [s, &crop](const QRect& r) {
            const QRect at = r.translated(-crop.topLeft());
            return QRectF(at.x() * s, at.y() * s, at.width() * s, at.height() * s).adjusted(-3, -3, 3, 3);
        };
        for (auto& [kind, ids] : kinds) {
            QImage marked = larger.copy();
            QPainter p(&marked);
            p.setRenderHint(QPainter::Antialiasing, false);
            if (kind == QLatin1String("overlap")) {
                for (const auto& [a, b] : m_Overlapping)
                    for (const int32_t id : {a, b})
                        if (const auto it = m_Placed.find(id); it != m_Placed.end()) {
                            p.fillRect(scaled(it->second), QColor(255, 0, 0, 60));
                            ids.insert(id);
                        }
            }
            p.setBrush(Qt::NoBrush);
            for (const int32_t id : ids)
                if (const auto it = m_Placed.find(id); it != m_Placed.end()) {
                    p.setPen(QPen(QColor(255, 0, 0), 2, m_Hidden.count(id) ? Qt::DashLine : Qt::SolidLine));
                    p.drawRect(scaled(it->second));
                }
            p.end();
            out.marked[kind] = Png(marked);
        }
    }

    static QByteArray Png(const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    const Drawing& m_Options;
    const bool m_bPictures;
    ADOConn m_Drawings, m_Calcs, m_Headers;
    ADOConn* m_pCalcs = nullptr;
    ADOConn* m_pHeaders = nullptr;
    std::vector<std::unique_ptr<CSnapshot>> m_Snapshots;
    std::map<std::tuple<QString, bool, int>, QRect> m_Ink;
    // The configuration being run: where its findings go, and for its
    // pictures where each value lands in the dialog and the pairs that
    // overlap.
    Outcome* m_pOut = nullptr;
    std::map<int32_t, QRect> m_Placed;
    std::set<int32_t> m_Hidden;  // of m_Placed, the values not drawn
    std::vector<std::pair<int32_t, int32_t>> m_Overlapping;
};

class Checker {
public:
    Checker(const Drawing& options, int threads, bool pictures, Report& report)
        : m_Options(options), m_nThreads(threads), m_bPictures(pictures), m_Report(report) {}

    void Run() {
        Archive archive(m_Options.db);
        CheckSchema(archive);
        // Opened here, so that an archive that cannot be opened is refused
        // before any thread starts.
        std::vector<std::unique_ptr<Worker>> workers;
        workers.push_back(std::make_unique<Worker>(m_Options, m_bPictures));
        const std::vector<Configuration> configs = Walk(archive);
        while (int(workers.size()) < std::min<int>(m_nThreads, int(configs.size())))
            workers.push_back(std::make_unique<Worker>(m_Options, m_bPictures));
        const CDibCache decoded;
        std::vector<Outcome> outcomes(configs.size());
        std::atomic<size_t> next{0};
        std::atomic<int> done{0};
        std::atomic<int> found{0};  // configurations with findings, for the progress bar
        std::mutex mutex;
        std::condition_variable changed;
        size_t running = workers.size();  // guarded by mutex
        std::exception_ptr failure;       // guarded by mutex
        std::vector<std::thread> threads;
        for (const auto& w : workers)
            threads.emplace_back([&, worker = w.get()] {
                try {
                    for (size_t i; (i = next.fetch_add(1)) < configs.size();) {
                        outcomes[i] = worker->Run(configs[i]);
                        if (!outcomes[i].findings.empty() || outcomes[i].placeholder)
                            ++found;
                        ++done;
                    }
                } catch (...) {
                    next = configs.size();
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (!failure)
                        failure = std::current_exception();
                }
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    --running;
                }
                changed.notify_all();
            });
        Progress progress(int(configs.size()));
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (running > 0) {
                changed.wait_for(lock, std::chrono::milliseconds(200));
                progress.Show(done, found);
            }
        }
        for (std::thread& t : threads)
            t.join();
        progress.Done();
        if (failure)
            std::rethrow_exception(failure);
        m_Report.configurations = int(configs.size());

        std::map<std::pair<int32_t, int32_t>, std::pair<bool, QStringList>> loadedByDrawing;
        std::vector<Finding> placeholders;
        for (size_t i = 0; i < configs.size(); ++i) {
            Outcome& o = outcomes[i];
            auto& seen = loadedByDrawing[{configs[i].category, configs[i].drawing}];
            if (!o.file.isEmpty()) {
                seen.first = true;
                m_Loaded.insert(o.file);
            }
            for (const QString& n : o.tried)
                if (!seen.second.contains(n))
                    seen.second << n;
            if (o.placeholder)
                placeholders.push_back(*o.placeholder);
            for (Finding& f : o.findings)
                Add(std::move(f));
            if (m_bPictures)
                m_Report.pictures.push_back({configs[i].category, configs[i].drawing, configs[i].label,
                                             std::move(o.sheet), std::move(o.marked)});
        }
        // A drawing none of whose configurations found a file has a name
        // that is wrong as a whole: one finding for it, not one per choice.
        for (const auto& [key, loaded] : loadedByDrawing) {
            if (!loaded.first)
                Add({QStringLiteral("missing-bitmap"), key.first, key.second, std::nullopt, QString(), std::nullopt,
                     QStringLiteral("no name composed from NOMEFILE names an existing file"), loaded.second});
        }
        for (const Finding& f : placeholders) {
            if (loadedByDrawing[{*f.category, *f.drawing}].first)
                Add(f);
        }
        CheckOrphans(archive);
        CheckStored(archive);
    }

private:
    // The progress bar, on a terminal only: a script's stderr gets the
    // summary alone.
    class Progress {
    public:
        explicit Progress(int total) : m_nTotal(total), m_bShown(isatty(STDERR_FILENO) != 0) { m_Timer.start(); }
        void Show(int done, int withFindings) {
            m_nDone = done;
            if (!m_bShown)
                return;
            const qint64 left = m_nDone ? m_Timer.elapsed() * (m_nTotal - m_nDone) / m_nDone / 1000 : 0;
            const int width = 30;
            const int filled = m_nTotal ? width * m_nDone / m_nTotal : width;
            std::fprintf(stderr, "\r[%s%s] %d/%d configurations, %d with findings, %llds left ",
                         QByteArray(filled, '#').constData(), QByteArray(width - filled, ' ').constData(), m_nDone,
                         m_nTotal, withFindings, static_cast<long long>(left));
            std::fflush(stderr);
        }
        void Done() {
            if (m_bShown)
                std::fputs("\r\033[K", stderr);
        }

    private:
        int m_nTotal;
        int m_nDone = 0;
        bool m_bShown;
        QElapsedTimer m_Timer;
    };

    void Add(Finding f) { m_Report.findings.insert(std::move(f)); }

    // The tables, columns and stored queries of schema.sql, each in the
    // archive the library reads it from, with the variant its type gives.
    void CheckSchema(const Archive& drawings) {
        const Archive schema(varek::data::kSchemaSql, true);
        std::unique_ptr<Archive> calcs, headers;
        if (!m_Options.calcDb.isEmpty())
            calcs = std::make_unique<Archive>(m_Options.calcDb);
        if (!m_Options.headersDb.isEmpty())
            headers = std::make_unique<Archive>(m_Options.headersDb);
        const auto schemaFinding = [this](const QString& message) {
            Add({QStringLiteral("schema"), std::nullopt, std::nullopt, std::nullopt, QString(), std::nullopt, message, {}});
        };
        for (const QStringList& t :
             schema.Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
            const QString& table = t[0];
            const Archive* in = &drawings;
            if (table == QLatin1String("QUOTE") && calcs)
                in = calcs.get();
            if ((table == QLatin1String("COLLETTORI") || table == QLatin1String("DEFAULT_QUOTE")) && headers)
                in = headers.get();
            const auto have = in->Columns(table);
            if (have.empty()) {
                schemaFinding(QStringLiteral("the table %1 is missing").arg(table));
                continue;
            }
            for (const auto& [column, type] : schema.Columns(table)) {
                const QString& name = column;
                const auto it = std::find_if(have.begin(), have.end(), [&](const auto& c) { return c.first == name; });
                if (it == have.end()) {
                    schemaFinding(QStringLiteral("the column %1.%2 is missing").arg(table, column));
                    continue;
                }
                const VARTYPE want = varek::data::DeclaredVariantType(type);
                const VARTYPE got = varek::data::DeclaredVariantType(it->second);
                if (want != got)
                    schemaFinding(QStringLiteral("the column %1.%2 is declared %3 and reads as %4; the library reads "
                                                 "%5 (declare it %6)")
                                      .arg(table, column, it->second, QLatin1String(VariantName(got)),
                                           QLatin1String(VariantName(want)), type));
            }
        }
        for (const QStringList& q : schema.Rows(QStringLiteral("SELECT NAME FROM STORED_QUERIES ORDER BY NAME"))) {
            if (drawings.Rows(QStringLiteral("SELECT 1 FROM STORED_QUERIES WHERE NAME = '%1'").arg(q[0])).empty())
                schemaFinding(QStringLiteral("the stored query \"%1\" is missing").arg(q[0]));
        }
    }

    // Every configuration of the archive a customer can reach, narrowed by
    // --category and --drawing.
    std::vector<Configuration> Walk(const Archive& a) {
        std::vector<Configuration> out;
        for (const QStringList& cat : a.Rows(QStringLiteral("SELECT IDCATEGORIA, PATH FROM CATEGORIA ORDER BY 1"))) {
            const int32_t category = cat[0].toInt();
            if (m_Options.category && *m_Options.category != category)
                continue;
            m_CategoryPaths[category] = cat[1];
            const bool coil = !a.Rows(QStringLiteral("SELECT 1 FROM [QUOTE PARAMETRICHE] AS Q INNER JOIN [ARCHIVIO "
                                                     "DISEGNI] AS A ON A.IDIMG = Q.IDIMG WHERE A.IDCATEGORIA = %1")
                                          .arg(category))
                                   .empty();
            // A construction variant of another drawing is reached through
            // that drawing, as the component reaches it.
            const auto rows = a.Rows(
                QStringLiteral("SELECT A.IDIMG, A.NOMEFILE, A.BORDOALTO, (SELECT MIN(P.IDOPZIONE) FROM [OPZIONI PER "
                               "DISEGNO] AS P WHERE P.IDIMG = A.IDIMG) FROM [ARCHIVIO DISEGNI] AS A WHERE "
                               "A.IDCATEGORIA = %1 AND A.IDIMG NOT IN (SELECT IDIMG FROM [OPZIONI COSTRUTTIVE PER "
                               "DISEGNO] WHERE IDIMG <> IDIMG1CIRC) ORDER BY A.IDIMG")
                    .arg(category));
            for (const QStringList& r : rows) {
                const int32_t id = r[0].toInt();
                if (m_Options.drawing != -1 && m_Options.drawing != id)
                    continue;
                Configuration base;
                base.category = category;
                base.drawing = id;
                base.g = m_Options.g;
                base.o = m_Options.options;
                if (!r[3].isNull())
                    base.option = r[3].toInt();
                if (coil)
                    WalkCoil(a, base, r[1], out);
                else
                    WalkSection(a, base, r[1], r[2].toInt() != 0, out);
            }
        }
        for (Configuration& c : out)
            c.label = Label(c, m_Options.g, m_Options.options);
        return out;
    }

    // Coil mode: the geometries whose circuits and headers change the
    // bitmap's name, for every number of rows the definitions select by.
    void WalkCoil(const Archive& a, Configuration base, const QString& stored, std::vector<Configuration>& out) {
        base.mode = 1;
        std::vector<geom> geoms{base.g};
        const auto with = [&](int32_t circuits, int32_t disposition, int32_t headers) {
            geom g = base.g;
            g.CircuitiPA = circuits;
            g.DisposizioneCircuiti = disposition;
            g.NCOLL = headers;
            geoms.push_back(g);
        };
        if (stored.contains(QLatin1String("-PA-"))) {
            for (const auto& [circuits, disposition] : {std::pair{1, 0}, {2, 2}, {2, 4}, {3, 0}, {4, 0}})
                with(circuits, disposition, base.g.NCOLL);
        }
        if (stored.contains(QLatin1String("ED-STD"))) {
            with(2, 0, base.g.NCOLL);
            for (const int headers : {2, 4, 6})
                with(0, 0, headers);
        }
        std::vector<int32_t> rows{base.g.Ranghi};
        for (const QStringList& r : a.Rows(QStringLiteral("SELECT DISTINCT RANGHI FROM [QUOTE PARAMETRICHE] WHERE "
                                                          "IDIMG = %1 AND RANGHI IS NOT NULL ORDER BY 1")
                                               .arg(base.drawing)))
            rows.push_back(r[0].toInt());
        std::set<QString> names;
        for (const geom& g : geoms) {
            // Geometries that compose the same name load the same bitmap.
            if (!names.insert(ComposeBitmapName(stored, 1, &base.o, &g, false).name).second)
                continue;
            std::set<int32_t> seenRows;
            for (const int32_t ranghi : rows) {
                if (!seenRows.insert(ranghi).second)
                    continue;
                Configuration c = base;
                c.g = g;
                c.g.Ranghi = ranghi;
                out.push_back(c);
            }
        }
    }

    // Section mode: a dashed name takes the options as suffixes, so every
    // pan, the intermediate pan, plates and the channel are walked, with the
    // separator and the top edge as the drawing's construction gives them;
    // a name without dashes takes the variant code instead.
    void WalkSection(const Archive& a, Configuration base, const QString& stored, bool topEdge,
                     std::vector<Configuration>& out) {
        base.mode = 0;
        const auto construction = a.Rows(QStringLiteral("SELECT V.SEPARATORE, A.NOMEFILE FROM [OPZIONI COSTRUTTIVE "
                                                        "PER DISEGNO] AS V INNER JOIN [ARCHIVIO DISEGNI] AS A ON "
                                                        "A.IDIMG = V.IDIMG WHERE V.IDIMG1CIRC = %1")
                                             .arg(base.drawing));
        const bool separator = !construction.empty() && construction[0][0].toInt() != 0;
        const QString name = construction.empty() ? stored : construction[0][1];
        if (!name.contains(QLatin1Char('-'))) {
            for (const int arrangement : {1, 2, 5, 6})
                for (const int plates : {0, 10})
                    for (const int flanges : {0, 30, 50}) {
                        Configuration c = base;
                        c.variant = arrangement + plates + flanges;
                        out.push_back(c);
                    }
            return;
        }
        enum Pan { None, Flat, Inclined };
        for (const int plates : {0, 1})
            for (const Pan pan : {None, Flat, Inclined})
                for (const int intermediate : {0, 1})
                    for (const int channel : {0, 1}) {
                        // A top edge stands on a pan; a channel drains one.
                        if ((topEdge || channel) && pan == None)
                            continue;
                        Configuration c = base;
                        c.o.PiastreEsterne = plates;
                        c.o.BacinellaPiana = pan == Flat;
                        c.o.BacinellaInclinata = pan == Inclined;
                        c.o.BacinellaIntermedia = intermediate;
                        c.o.Canale = channel;
                        c.o.BordoAlto = topEdge;
                        c.o.Separatore = separator;
                        c.o.TipoSeparatore = separator ? 3 : 0;
                        out.push_back(c);
                    }
    }
    // Files in a category's folder that no configuration loaded; the
    // placeholder is loaded by name, not by configuration.
    void CheckOrphans(const Archive&) {
        for (const auto& [category, path] : m_CategoryPaths) {
            const QDir folder(m_Options.bitmaps + path);
            for (const QFileInfo& f : folder.entryInfoList(QDir::Files, QDir::Name)) {
                if (f.fileName() == QLatin1String("CONFIGURATION NOT AVAILABLE.bmp") ||
                    m_Loaded.count(f.absoluteFilePath()))
                    continue;
                if (m_Options.drawing != -1)
                    continue;
                Add({QStringLiteral("orphan-bitmap"),
                     category,
                     std::nullopt,
                     std::nullopt,
                     QString(),
                     std::nullopt,
                     QStringLiteral("no configuration loads %1%2").arg(path, f.fileName()),
                     {f.absoluteFilePath()}});
            }
        }
    }

    // Stored values of dimensions no drawing of their category has.
    void CheckStored(const Archive& drawings) {
        std::map<int32_t, std::set<int32_t>> defined;
        for (const QStringList& r : drawings.Rows(QStringLiteral(
                 "SELECT A.IDCATEGORIA, P.IDQUOTEDIS FROM [POSIZIONI QUOTE] AS P INNER JOIN [ARCHIVIO DISEGNI] AS A "
                 "ON A.IDIMG = P.IDIMG UNION SELECT A.IDCATEGORIA, Q.IDQUOTEDIS FROM [QUOTE PARAMETRICHE] AS Q "
                 "INNER JOIN [ARCHIVIO DISEGNI] AS A ON A.IDIMG = Q.IDIMG")))
            defined[r[0].toInt()].insert(r[1].toInt());
        const Archive calcs(m_Options.calcDb.isEmpty() ? m_Options.db : m_Options.calcDb);
        for (const QStringList& r : calcs.Rows(QStringLiteral(
                 "SELECT TIPOCALCOLO, IDQUOTEDIS, MIN(IDCALCOLO) FROM QUOTE GROUP BY 1, 2 ORDER BY 1, 2"))) {
            const int32_t category = r[0].toInt();
            const auto dims = defined.find(category);
            if (m_CategoryPaths.count(category) == 0 || m_Options.drawing != -1)
                continue;
            if (dims == defined.end() || dims->second.count(r[1].toInt()) == 0)
                Add({QStringLiteral("stored"),
                     category,
                     std::nullopt,
                     std::nullopt,
                     QString(),
                     r[1].toInt(),
                     QStringLiteral(
                         "calculation %1 stores a value of dimension %2, which no drawing of category %3 has")
                         .arg(r[2], r[1])
                         .arg(category),
                     {}});
        }
    }

    const Drawing& m_Options;
    const int m_nThreads;
    const bool m_bPictures;
    Report& m_Report;
    std::map<int32_t, QString> m_CategoryPaths;
    std::set<QString> m_Loaded;
};

void WriteJson(const Report& report) {
    Json json;
    json.BeginObject();
    json.Key(QStringLiteral("configurations")).Value(int32_t(report.configurations));
    json.Key(QStringLiteral("findings")).BeginArray();
    const auto optional = [&json](const char* key, const std::optional<int32_t>& v) {
        json.Key(QLatin1String(key));
        v ? json.Value(*v) : json.Null();
    };
    for (const Finding& f : report.findings) {
        json.BeginObject();
        json.Key(QStringLiteral("kind")).Value(f.kind);
        optional("category", f.category);
        optional("drawing", f.drawing);
        optional("option", f.option);
        json.Key(QStringLiteral("variant")).Value(f.variant);
        optional("dimension", f.dimension);
        json.Key(QStringLiteral("message")).Value(f.message);
        json.Key(QStringLiteral("names")).BeginArray();
        for (const QString& n : f.names)
            json.Value(n);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    PrintLine(json.Text());
}

// The page of --html: the findings grouped by kind, each with the picture
// of its configuration, then the contact sheet of every configuration.
// Everything is inside the one file, the pictures as data: addresses, so
// that it can be mailed or opened anywhere.
void WriteHtml(const Report& report, const Drawing& d, const QString& path) {
    std::map<std::tuple<int32_t, int32_t, QString>, const Picture*> byLabel;
    std::map<std::pair<int32_t, int32_t>, const Picture*> firstOfDrawing;
    for (const Picture& p : report.pictures) {
        byLabel.emplace(std::make_tuple(p.category, p.drawing, p.label), &p);
        firstOfDrawing.emplace(std::make_pair(p.category, p.drawing), &p);
    }
    const auto image = [](const QByteArray& png, const QString& alt) {
        return QStringLiteral("<img src=\"data:image/png;base64,%1\" alt=\"%2\">")
            .arg(QString::fromLatin1(png.toBase64()), alt.toHtmlEscaped());
    };
    const auto where = [](std::optional<int32_t> category, std::optional<int32_t> drawing, const QString& variant,
                          std::optional<int32_t> dimension) {
        QStringList parts;
        if (category)
            parts << QStringLiteral("category %1").arg(*category);
        if (drawing)
            parts << QStringLiteral("drawing %1").arg(*drawing);
        if (!variant.isEmpty())
            parts << variant;
        if (dimension)
            parts << QStringLiteral("dimension %1").arg(*dimension);
        return parts.join(QStringLiteral(", "));
    };

    std::map<QString, std::vector<const Finding*>> kinds;
    for (const Finding& f : report.findings)
        kinds[f.kind].push_back(&f);
    QString h;
    const QString title = QStringLiteral("varek check: ") + QFileInfo(d.db).fileName();
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
             .arg(title.toHtmlEscaped());
    h += QStringLiteral(
        "<style>\n"
        "body { font-family: sans-serif; margin: 16px; color: #000; background: #fff; }\n"
        "figure { display: inline-block; vertical-align: top; margin: 0 12px 12px 0; }\n"
        "figure.finding { width: 480px; }\n"
        "figure.sheet { width: 240px; font-size: 12px; }\n"
        "img { display: block; border: 1px solid #888; }\n"
        "figcaption { margin-top: 4px; overflow-wrap: anywhere; }\n"
        "figcaption ul { margin: 4px 0 0 0; padding-left: 18px; }\n"
        "</style>\n</head>\n<body>\n");
    h += QStringLiteral("<h1>%1</h1>\n<p>%2 configurations, %3 findings.</p>\n")
             .arg(title.toHtmlEscaped())
             .arg(report.configurations)
             .arg(report.findings.size());
    h += QStringLiteral("<ul>\n");
    for (const auto& [kind, list] : kinds)
        h += QStringLiteral("<li><a href=\"#%1\">%1</a>: %2</li>\n").arg(kind).arg(list.size());
    h += QStringLiteral("<li><a href=\"#contact-sheet\">every configuration</a></li>\n</ul>\n");
    for (const auto& [kind, list] : kinds) {
        h += QStringLiteral("<section id=\"%1\">\n<h2>%1 (%2)</h2>\n").arg(kind).arg(list.size());
        // One figure for each configuration, with the kind's findings in
        // it listed beneath; a finding of no configuration stands alone.
        struct Figure {
            const Picture* picture = nullptr;
            std::vector<const Finding*> findings;
        };
        std::vector<Figure> figures;
        std::map<const Picture*, size_t> figureOf;
        for (const Finding* f : list) {
            const Picture* p = nullptr;
            if (f->category && f->drawing) {
                const auto exact = byLabel.find(std::make_tuple(*f->category, *f->drawing, f->variant));
                const auto first = firstOfDrawing.find({*f->category, *f->drawing});
                p = exact != byLabel.end() ? exact->second : first != firstOfDrawing.end() ? first->second : nullptr;
            }
            if (p && figureOf.count(p)) {
                figures[figureOf[p]].findings.push_back(f);
                continue;
            }
            if (p)
                figureOf[p] = figures.size();
            figures.push_back({p, {f}});
        }
        for (const Figure& figure : figures) {
            h += QStringLiteral("<figure class=\"finding\">");
            const Finding& front = *figure.findings.front();
            QString heading = where(front.category, front.drawing, front.variant, std::nullopt);
            if (const Picture* p = figure.picture) {
                heading = where(p->category, p->drawing, p->label, std::nullopt);
                const auto own = p->marked.find(kind);
                const auto placeholder = p->marked.find(QStringLiteral("placeholder"));
                h += image(own != p->marked.end()           ? own->second
                           : placeholder != p->marked.end() ? placeholder->second
                                                            : p->sheet,
                           heading);
            } else if (kind == QLatin1String("orphan-bitmap") && !front.names.isEmpty()) {
                CDib orphan;
                if (orphan.Load(front.names.front())) {
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    orphan.Image()
                        .scaled(kMarkedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .save(&buffer, "PNG");
                    h += image(png, front.names.front());
                }
            }
            h += QStringLiteral("<figcaption><b>%1</b><ul>").arg(heading.toHtmlEscaped());
            for (const Finding* f : figure.findings) {
                const QString at = f->dimension ? QStringLiteral("dimension %1: ").arg(*f->dimension) : QString();
                h += QStringLiteral("<li>%1</li>").arg((at + f->message).toHtmlEscaped());
            }
            h += QStringLiteral("</ul></figcaption></figure>\n");
        }
        h += QStringLiteral("</section>\n");
    }
    h += QStringLiteral("<section id=\"contact-sheet\">\n<h2>Every configuration (%1)</h2>\n").arg(report.pictures.size());
    for (const Picture& p : report.pictures) {
        const QString caption = where(p.category, p.drawing, p.label, {});
        h += QStringLiteral("<figure class=\"sheet\">");
        if (!p.sheet.isEmpty())
            h += image(p.sheet, caption);
        h += QStringLiteral("<figcaption>%1</figcaption></figure>\n").arg(caption.toHtmlEscaped());
    }
    h += QStringLiteral("</section>\n</body>\n</html>\n");
    OutputFile file(path);
    file.Device()->write(h.toUtf8());
    file.Commit();
}

int RunCheck(const Invocation& call) {
    if (!call.Operands().isEmpty())
        throw UsageError(QStringLiteral("unknown argument ") + call.Operands().front());
    // Drawing::Read would ask for the options that fix one configuration.
    Drawing d;
    d.db = call.Value("db");
    d.calcDb = call.Value("calc-db");
    d.headersDb = call.Value("headers-db");
    d.bitmaps = call.Value("bitmaps");
    if (const std::optional<int32_t> n = call.IntValue("category"))
        d.category = *n;
    d.drawing = call.IntValue("drawing").value_or(-1);
    for (const QString& list : call.Values("geom"))
        AssignFields(d.g, list, QStringLiteral("--geom"));
    for (const QString& list : call.Values("opt"))
        AssignFields(d.options, list, QStringLiteral("--opt"));
    if (d.db.isEmpty())
        throw UsageError(QStringLiteral("missing --db FILE"));
    if (!QFileInfo(d.db).isFile())
        throw UsageError(QStringLiteral("--db: no such file: ") + d.db);
    const int threads = call.IntValue("j").value_or(std::max(1, QThread::idealThreadCount()));
    if (threads < 1 || threads > 1024)
        throw UsageError(QStringLiteral("-j: from 1 to 1024, got ") + QString::number(threads));
    LeaveOutSqliteLocks();
    const QString html = call.Value("html");
    if (call.IsSet("html") && !QDir().mkpath(html))
        throw UsageError(QStringLiteral("--html: cannot make the folder ") + html);
    Report report;
    Checker(d, threads, !html.isEmpty(), report).Run();
    if (!html.isEmpty())
        WriteHtml(report, d, html + QStringLiteral("/index.html"));
    if (call.IsSet("json")) {
        WriteJson(report);
    } else {
        for (const Finding& f : report.findings) {
            QStringList where;
            if (f.category)
                where << QStringLiteral("category %1").arg(*f.category);
            if (f.drawing)
                where << QStringLiteral("drawing %1").arg(*f.drawing);
            if (!f.variant.isEmpty())
                where << f.variant;
            if (f.dimension)
                where << QStringLiteral("dimension %1").arg(*f.dimension);
            PrintLine(f.kind + QStringLiteral(": ") +
                      (where.isEmpty() ? QString() : where.join(QStringLiteral(", ")) + QStringLiteral(": ")) +
                      f.message);
        }
    }
    std::map<QString, int> kinds;
    for (const Finding& f : report.findings)
        ++kinds[f.kind];
    QStringList counts;
    for (const auto& [kind, n] : kinds)
        counts << QStringLiteral("%1 %2").arg(n).arg(kind);
    std::fprintf(
        stderr, "varek check: %d configurations, %d findings%s\n", report.configurations, int(report.findings.size()),
        counts.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + counts.join(QStringLiteral(", ")) + QLatin1Char(')')));
    return report.findings.empty() ? 0 : 1;
}

}  // namespace

Command CheckCommand() {
    std::vector<Option> options;
    for (const Option& o : DrawingOptions()) {
        const QLatin1String name(o.name);
        if (name != QLatin1String("calc") && name != QLatin1String("mode") && name != QLatin1String("variant") &&
            name != QLatin1String("no-dims"))
            options.push_back(o);
    }
    options.push_back({"json", ValueKind::Switch, nullptr, "print the findings as JSON on stdout"});
    options.push_back({"j", ValueKind::Text, "N", "configurations at once (the number of cores)"});
    options.push_back({"html", ValueKind::Folder, "DIR",
                       "write DIR/index.html: the findings with pictures, and every configuration"});
    return {"check",      nullptr,
            "",           "run every configuration of an archive and report what a customer would see wrong",
            Needs::Fonts, options,
            RunCheck};
}

}  // namespace varek::cli

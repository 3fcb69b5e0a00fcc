// varek select: the selection dialog on an archive, as a host opens it, for
// the people who maintain the archive.
//
//   varek select --db archive.db --bitmaps /srv/drawings/ --mode 2 --category 1 --category-choice 1
//
// Without --db it opens the sample archive (in varek_demo/archive, made
// when missing), on its coil category unless --category says otherwise.
//
// OK prints the chosen identifiers and the options record as the dialog
// left them and exits 0; Cancel prints the identifiers it put back and
// exits 1. --answer ok|cancel closes the dialog as soon as it shows, for
// scripts, and is needed where there is no screen; the library's message
// boxes then go to stderr, answered with their default button.

#include <QAbstractButton>

#include "Commands.h"
#include "Drawing.h"

#include "framework/MessageBox.h"
#include "varek/ui/SelDisegnoDlg.h"

namespace varek::cli {

namespace {

int RunSelect(const Invocation& call) {
    if (!call.Operands().isEmpty())
        throw UsageError(QStringLiteral("unknown argument ") + call.Operands().front());
    Drawing d;
    Values values;
    d.Read(call);
    values.Read(call);
    const int32_t choice = call.IntValue("category-choice").value_or(0);
    const QString answer = call.Value("answer");
    if (!answer.isEmpty() && answer != QLatin1String("ok") && answer != QLatin1String("cancel"))
        throw UsageError(QStringLiteral("--answer: ok or cancel, got ") + answer);
    // A script that answers the dialog is not there to answer a message box.
    if (!answer.isEmpty())
        AnswerMessagesOnStderr(QStringLiteral("select"));

    if (d.db.isEmpty()) {
        const QString folder = EnsureSampleArchive(QString());
        d.db = folder + QStringLiteral("/archive.db");
        d.bitmaps = folder + QLatin1Char('/');
        if (!d.category)
            d.category = 1;
    }
    d.Set();
    values.Calculate(d);
    // On a platform without a screen no one could close the dialog.
    if (answer.isEmpty() && !CanShowMessageBoxes())
        throw UsageError(QStringLiteral("no screen to show the dialog on: give --answer ok or cancel"));
    CVarekTRQ& c = *d.component;
    // What SelectDrawing does, keeping the dialog's answer, which the host's
    // call does not return.
    std::unique_ptr<CSelDisegnoDlg> dlg = CSelDisegnoDlg::Create(&c, nullptr);
    dlg->m_bSceltaCategoria = choice != 0;
    if (!answer.isEmpty()) {
        const int button = answer == QLatin1String("ok") ? IDOK : IDCANCEL;
        QMetaObject::invokeMethod(
            dlg.get(),
            [&dlg, button] {
                if (auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(button)))
                    b->click();
            },
            Qt::QueuedConnection);
    }
    const bool ok = dlg->DoModal() == IDOK;

    Json json;
    json.BeginObject();
    json.Key(QStringLiteral("result")).Value(ok ? "ok" : "cancel");
    json.Key(QStringLiteral("IDDisegno")).Value(c.m_nIDDisegno);
    json.Key(QStringLiteral("IDOpzione")).Value(c.m_nIDOpzione);
    if (ok) {
        json.Key(QStringLiteral("Categoria")).Value(c.m_nCategoria);
        json.Key(QStringLiteral("Variante")).Value(c.m_nVariante);
        json.Key(QStringLiteral("options"));
        WriteRecord(json, d.options);
    }
    json.EndObject();
    PrintLine(json.Text());
    return ok ? 0 : 1;
}

}  // namespace

Command SelectCommand() {
    std::vector<Option> options = DrawingOptions();
    for (const Option& o : ValuesOptions())
        options.push_back(o);
    options.push_back({"category-choice", ValueKind::Text, "N", "not 0: the dialog lets the category be chosen too"});
    options.push_back({"answer", ValueKind::Choice, "ok|cancel", "close the dialog at once with OK or Cancel"});
    return {"select",
            nullptr,
            "",
            "open the selection dialog on a drawing as a host opens it (the sample archive without --db)",
            Needs::Widgets,
            options,
            RunSelect};
}

}  // namespace varek::cli

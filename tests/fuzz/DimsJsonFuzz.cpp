// The tool's --dims reader on arbitrary files: it reads a list or says
// what is wrong, naming the file, and what it read comes back unchanged
// through the tool's own JSON output.

#include "FuzzCheck.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "Cli.h"
#include "Fields.h"

using varek::cli::ReadDims;
using varek::cli::UsageError;

namespace {

struct Folder {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("dims.json"));
};

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString AsJson(CQuotaList& dims) {
    varek::cli::Json json;
    json.BeginArray();
    for (auto& q : dims)
        varek::cli::WriteRecord(json, *q);
    json.EndArray();
    return json.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    const QByteArray bytes = FuzzBytes(data, size);
    if (!Write(folder.path, bytes))
        return 0;
    const QString what = QStringLiteral("input '%1'").arg(QString::fromUtf8(bytes.left(200)));

    CQuotaList dims;
    try {
        dims = ReadDims(folder.path);
    } catch (const UsageError& e) {
        const QString message = QString::fromStdString(e.what());
        FUZZ_CHECK(message.startsWith(folder.path + QStringLiteral(": ")),
                   "the message does not name the file: " + message);
        const QRegularExpressionMatch offset = QRegularExpression(QStringLiteral("^[^:]*: bad JSON at offset (\\d+): "))
                                                   .match(message);
        // Qt puts the end of an unterminated string one past the input.
        if (offset.hasMatch())
            FUZZ_CHECK(offset.captured(1).toLongLong() <= qint64(size) + 1, "an offset past the input: " + message);
        const QRegularExpressionMatch row = QRegularExpression(QStringLiteral("^[^:]*: dimension (\\d+)[ :]")).match(message);
        if (row.hasMatch())
            FUZZ_CHECK(row.captured(1).toLongLong() >= 1, "dimension 0 named: " + message);
        return 0;
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, QStringLiteral("an exception other than a usage error: ") + e.what() + ", " + what);
        return 0;
    }

    // What the tool prints of a list reads back as the same list.
    const QString printed = AsJson(dims);
    if (!Write(folder.path, printed.toUtf8()))
        return 0;
    try {
        CQuotaList again = ReadDims(folder.path);
        FUZZ_CHECK(again.size() == dims.size(), "the printed list has another length: " + what);
        FUZZ_CHECK(AsJson(again) == printed, "printed '" + printed + "' reads back as '" + AsJson(again) + "'");
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, QStringLiteral("the printed list is refused: ") + e.what() + ", printed '" + printed + "'");
    }
    return 0;
}

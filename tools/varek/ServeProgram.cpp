// varek serve in the varek program: the arguments, checked against serve's
// table here, go to the server program, which takes this process's place
// (its pid, its signals, its standard streams).

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "Cli.h"
#include "Commands.h"

namespace varek::cli {

namespace {

// Beside the varek program in the build tree; installed, in the prefix's
// libexec folder.
QString ServerProgram() {
    const QString bin = QCoreApplication::applicationDirPath();
    const QString beside = bin + QStringLiteral("/varek-serve");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return bin + QStringLiteral("/" VAREK_SERVE_FROM_BIN "/varek-serve");
}

int StartServer(const Invocation&) {
    const QString program = ServerProgram();
    // The arguments as the kernel holds them, byte for byte: no file name
    // or value goes through a decoding and back.
    QFile self(QStringLiteral("/proc/self/cmdline"));
    if (!self.open(QIODevice::ReadOnly))
        throw WorkFailure(QStringLiteral("cannot read the command's arguments: ") + self.errorString());
    QList<QByteArray> bytes = self.readAll().split('\0');
    if (!bytes.isEmpty() && bytes.back().isEmpty())
        bytes.pop_back();
    if (bytes.isEmpty())
        throw WorkFailure(QStringLiteral("cannot read the command's arguments"));
    bytes.front() = QFile::encodeName(program);
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    execv(argv[0], argv.data());
    throw WorkFailure(QStringLiteral("cannot start the server program ") + program + QStringLiteral(": ") +
                      QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

Command ServeCommand() { return ServeCommandRunning(StartServer); }

}  // namespace varek::cli

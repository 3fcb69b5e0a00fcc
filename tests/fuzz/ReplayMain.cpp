// Replays a target's committed inputs as ordinary tests: one test for each
// file of its corpus folder, named after the file.

#include <cctype>
#include <cstdio>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

void FuzzFailure(const char* file, int line, const QString& what) {
    ADD_FAILURE_AT(file, line) << "property failed: " << what.toStdString();
}

namespace {

class Replay : public ::testing::Test {
public:
    explicit Replay(QString path) : m_strPath(std::move(path)) {}

    void TestBody() override {
        QFile file(m_strPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << m_strPath.toStdString();
        const QByteArray input = file.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
    }

private:
    QString m_strPath;
};

// Test names may hold letters, digits and '_' only, so that filters and
// CTest's names keep working.
std::string TestName(const QString& file) {
    std::string name = file.toStdString();
    for (char& c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c))))
            c = '_';
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const QDir corpus(QStringLiteral(VAREK_FUZZ_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no inputs in %s\n", VAREK_FUZZ_CORPUS);
        return 1;
    }
    for (const QString& name : files) {
        const QString path = corpus.filePath(name);
        ::testing::RegisterTest(VAREK_FUZZ_TARGET, TestName(name).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [path]() -> ::testing::Test* { return new Replay(path); });
    }
    return RUN_ALL_TESTS();
}

// Components on many threads at once, each with connections of its own,
// give every value and every picture that one thread gives. Run under
// ThreadSanitizer (the tsan preset) it also shows that they share nothing
// without a lock: the formula parser, the profile a paint reads, the
// message sink.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QImage>
#include <QStringList>

#include "SampleArchive.h"
#include "fixtures/Component.h"
#include "fixtures/TempDir.h"
#include "framework/DC.h"
#include "framework/MessageBox.h"
#include "framework/Profile.h"
#include "varek/data/Connection.h"
#include "varek/expr/Condition.h"

using varek::sample::BuildResult;
using varek::sample::SampleConfiguration;

namespace {

constexpr int kThreads = 16;
// Rounds over every configuration on each thread, each thread starting at
// another configuration, so that different drawings are loaded and painted
// side by side.
constexpr int kRounds = 1;

// Conditions whose calculation fails: the parser keeps the error of the
// calculation under way, which a parser shared by threads would mix up.
const char* const kFailingConditions[] = {"=NC/0", "=SQR(0-NC)", "=2+(NC/0"};

QString Condition(size_t n) {
    const varek::ConditionResult r = varek::EvaluateCondition(
        QLatin1String(kFailingConditions[n % std::size(kFailingConditions)]), {7, 2, 4, 0});
    return QStringLiteral("%1 %2 %3").arg(r.value).arg(r.position).arg(r.message);
}

// What a host shows of one configuration.
struct Shown {
    bool set = false;
    QStringList values;  // "id value text condition" of each dimension, in list order
    QImage picture;
};

// The host's sequence for c on a connection of its own, as the sample's
// configurations are meant to be shown, and the picture painted at 480 by
// 360 with values.
Shown Show(const QString& database, const QString& folder, SampleConfiguration c) {
    Shown shown;
    ADOConn conn;
    if (!conn.Open(database).ok())
        return shown;
    RecordingProvider provider(varek::sample::SampleMeasures());
    CVarekTRQ component(&conn, &conn, folder, &conn, &c.coil, nullptr);
    component.m_nModo = c.mode;
    component.m_nVariante = c.variant;
    component.m_pOpzioni = &c.options;
    shown.set = component.SetDrawingType(c.category, &c.coil, c.drawing, c.calculation);
    component.CreaElencoQuote(&provider, nullptr, true);
    if (c.protrusions)
        component.ImpostaSporgenzeCollettori(c.coil.Ranghi, c.coil.DatoSporgenze, c.coil.Collettore1,
                                             c.coil.Collettore2, 1, &conn);
    for (const auto& q : *component.GetElencoQuote())
        shown.values << QStringLiteral("%1 %2 '%3' %4")
                            .arg(q->IDQuoteDis)
                            .arg(q->Valore, 0, 'g', 17)
                            .arg(q->ValoreTesto)
                            .arg(q->ValoreCond, 0, 'g', 17);
    shown.picture = QImage(480, 360, QImage::Format_RGB32);
    shown.picture.fill(Qt::white);
    {
        CDC dc(&shown.picture);
        CRect rect(0, 0, 480, 360);
        component.DrawInRect(&dc, &rect, true, 1);
    }
    return shown;
}

// The texts of every box shown while it lives, from any thread.
class SharedCapture {
public:
    SharedCapture()
        : m_Previous(SetMessageSink([this](const MessageBoxRequest& r) {
              const std::lock_guard<std::mutex> lock(m_Mutex);
              m_Texts << r.text;
              return IDOK;
          })) {}
    ~SharedCapture() { SetMessageSink(std::move(m_Previous)); }

    QStringList Sorted() {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        QStringList texts = m_Texts;
        texts.sort();
        return texts;
    }

private:
    std::mutex m_Mutex;
    QStringList m_Texts;
    MessageSink m_Previous;
};

TEST(ThreadsTest, ComponentsOnSixteenThreadsShowWhatOneThreadShows) {
    TempDir dir;
    const BuildResult built = varek::sample::BuildSampleArchive(dir.Path());
    ASSERT_TRUE(built.ok) << built.message.toStdString();
    const QString folder = dir.Path() + QLatin1Char('/');
    const std::vector<SampleConfiguration> all = varek::sample::SampleConfigurations();
    ASSERT_FALSE(all.empty());
    // The values' font height comes from the profile at every paint.
    const QString ini = dir.Write(QStringLiteral("profile.ini"), "[Options]\nFontH=90\n");
    SetProfileFile(ini);

    std::vector<Shown> expected;
    QStringList expectedConditions;
    QStringList expectedTexts;
    {
        SharedCapture boxes;
        for (const SampleConfiguration& c : all)
            expected.push_back(Show(built.database, folder, c));
        for (size_t n = 0; n < std::size(kFailingConditions); ++n)
            expectedConditions << Condition(n);
        for (int n = 0; n < kThreads * kRounds; ++n)
            expectedTexts << boxes.Sorted();
        expectedTexts.sort();
    }
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name.toStdString());
        ASSERT_TRUE(expected[i].set);
        ASSERT_FALSE(expected[i].values.isEmpty());
    }

    // Each thread's differences from the single-threaded run, checked after
    // the join: the name of each configuration shown otherwise, the answer of
    // each condition answered otherwise.
    std::vector<QStringList> differences(kThreads);
    QStringList texts;
    {
        SharedCapture boxes;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (size_t n = 0; n < kRounds * all.size(); ++n) {
                    const size_t i = (t + n) % all.size();
                    const Shown shown = Show(built.database, folder, all[i]);
                    const Shown& one = expected[i];
                    if (shown.set != one.set || shown.values != one.values || shown.picture != one.picture)
                        differences[t] << all[i].name;
                    const size_t k = t + n;
                    const QString condition = Condition(k);
                    if (condition != expectedConditions[k % expectedConditions.size()])
                        differences[t] << condition;
                }
            });
        for (std::thread& t : threads)
            t.join();
        texts = boxes.Sorted();
    }
    SetProfileFile(QString());
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(differences[t].join(QLatin1Char(' ')), QString());
    }
    EXPECT_EQ(texts, expectedTexts);
}

// Boxes shown on many threads while the main thread replaces the sink: each
// box reaches one of the sinks, none is lost and none is shown twice.
TEST(ThreadsTest, BoxesReachTheSinkWhileItIsReplaced) {
    constexpr int kBoxes = 200;
    std::mutex mutex;
    int reached = 0;
    const MessageSink counting = [&](const MessageBoxRequest&) {
        const std::lock_guard<std::mutex> lock(mutex);
        ++reached;
        return IDOK;
    };
    const MessageSink previous = SetMessageSink(counting);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int n = 0; n < kBoxes; ++n)
                AfxMessageBox(QStringLiteral("box"));
        });
    for (int n = 0; n < kBoxes; ++n)
        SetMessageSink(MessageSink(counting));
    for (std::thread& t : threads)
        t.join();
    SetMessageSink(previous);
    EXPECT_EQ(reached, 4 * kBoxes);
}

}  // namespace

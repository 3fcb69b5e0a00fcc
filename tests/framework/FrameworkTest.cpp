#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "fixtures/MessageCapture.h"
#include "fixtures/TempDir.h"
#include "framework/MessageBox.h"
#include "framework/Profile.h"
#include "framework/Rect.h"
#include "framework/WaitCursor.h"

TEST(MessageBoxTest, BothBoxesReachTheSinkWithTheirCaptions) {
    MessageCapture capture;
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Field 3 not found"), MB_OK), IDOK);
    SystemMessageBox(QStringLiteral(" Error: -1"), QStringLiteral("Provider"));
    SystemMessageBox(QStringLiteral("no caption"), QString());

    ASSERT_EQ(capture.Boxes().size(), 3u);
    EXPECT_EQ(capture.Boxes()[0].kind, MessageBoxRequest::Kind::Application);
    EXPECT_EQ(capture.Boxes()[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(capture.Boxes()[1].kind, MessageBoxRequest::Kind::System);
    EXPECT_EQ(capture.Boxes()[1].caption, QStringLiteral("Provider"));
    EXPECT_EQ(capture.Boxes()[2].caption, QString());
    EXPECT_EQ(capture.Texts(), (QStringList{QStringLiteral("Field 3 not found"), QStringLiteral(" Error: -1"),
                                            QStringLiteral("no caption")}));
}

TEST(MessageBoxTest, ExceptionReportNamesMemoryExhaustion) {
    MessageCapture capture;
    ReportException(std::bad_alloc());
    ReportException(std::runtime_error("disk gone"));
    EXPECT_EQ(capture.Texts(), (QStringList{QStringLiteral("Out of memory."), QStringLiteral("disk gone")}));
}

TEST(MessageBoxTest, CapturesNestAndRestore) {
    MessageCapture outer;
    {
        MessageCapture inner;
        AfxMessageBox(QStringLiteral("inner"));
        EXPECT_EQ(inner.Texts(), QStringList{QStringLiteral("inner")});
    }
    AfxMessageBox(QStringLiteral("outer"));
    EXPECT_EQ(outer.Texts(), QStringList{QStringLiteral("outer")});
}

TEST(MessageBoxTest, WithoutAScreenTheDefaultSinkAnswersOnStderr) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "boxes can be seen on " << QGuiApplication::platformName().toStdString();
    // A box on the offscreen platform waits for a click no one can give:
    // this timer gives it to every box, answering No, so that the test fails
    // instead of waiting with it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->done(QMessageBox::No);
    });
    closer.start(1000);
    testing::internal::CaptureStderr();
    const int yesNo = AfxMessageBox(QStringLiteral("Field 3 not found, incorrect database version.\n\n"), MB_YESNO);
    const int okCancel = SystemMessageBox(QStringLiteral("\nErrorInfo:  HResult: 0x1\nSource:ADO\n"), QString(),
                                          MB_OKCANCEL);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(yesNo, IDYES) << "the default button";
    EXPECT_EQ(okCancel, IDOK);
    EXPECT_EQ(err, "Field 3 not found, incorrect database version.\nErrorInfo: HResult: 0x1 Source:ADO\n")
        << "one line a box";
}

TEST(ProfileTest, IntegersBySectionAndKeyWithTheCallersDefault) {
    TempDir dir;
    const QString ini = dir.Write(QStringLiteral("profile.ini"),
                                  "[Options]\nFontH=80\nBad=12abc\n[Other]\nFontH=120\n");
    SetProfileFile(ini);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Options"), QStringLiteral("FontH"), 100), 80);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Other"), QStringLiteral("FontH"), 100), 120);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Options"), QStringLiteral("Missing"), 100), 100);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Options"), QStringLiteral("Bad"), 7), 7);
    SetProfileFile(QString());
}

TEST(ProfileTest, AFileNamedAgainIsReadAfresh) {
    TempDir dir;
    const QString ini = dir.Write(QStringLiteral("profile.ini"), "[Options]\nFontH=80\n");
    SetProfileFile(ini);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Options"), QStringLiteral("FontH"), 100), 80);
    // Of another length: Qt keeps what it read of a file while the file's
    // size and time stay, and a rewrite at once may keep the time.
    dir.Write(QStringLiteral("profile.ini"), "[Options]\nFontH=120\n");
    SetProfileFile(ini);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Options"), QStringLiteral("FontH"), 100), 120);
    SetProfileFile(QString());
}

// The cursor is the application thread's: a worker's wait shows nothing
// there, and leaves nothing behind to restore.
TEST(WaitCursorTest, ShownOnlyFromTheApplicationsThread) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        CWaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    std::promise<void> waiting;
    std::promise<void> seen;
    std::thread worker([&] {
        CWaitCursor wait;
        waiting.set_value();
        seen.get_future().wait();
    });
    waiting.get_future().wait();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    seen.set_value();
    worker.join();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(RectTest, EdgesWithTheFrameworksMeaning) {
    CRect r(10, 20, 310, 220);
    EXPECT_EQ(r.Width(), 300);
    EXPECT_EQ(r.Height(), 200);
    r.DeflateRect(5);
    EXPECT_EQ(r, CRect(15, 25, 305, 215));
    r.OffsetRect(-15, -25);
    EXPECT_EQ(r.TopLeft(), CPoint(0, 0));
    EXPECT_EQ(r.Size(), CSize(290, 190));
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
}

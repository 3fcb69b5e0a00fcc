#define QTEST_QPA_MOUSE_HANDLING

#include <gtest/gtest.h>

#include <functional>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "fixtures/UiWorld.h"
#include "varek/ui/Bitmaps.h"
#include "varek/ui/Controls.h"
#include "varek/ui/TrackLookButton.h"

namespace {

// A window with the button at 20, 20 and another button that can take the
// focus, both as the dialog makes them.
struct Window {
    Window() {
        window.resize(300, 120);
        button.setParent(&window);
        button.setGeometry(20, 20, 116, 21);
        button.LoadBitmaps(IDB_EDIT_QUOTE, IDB_EDIT_QUOTE, IDB_EDIT_QUOTE);
        button.SetAlign(1);
        other.setParent(&window);
        other.setGeometry(20, 70, 80, 21);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        other.setFocus();
        // The pointer starts away from the button, wherever the case
        // before left it.
        QTest::mouseMove(&window, QPoint(290, 110));
        QCoreApplication::processEvents();
    }

    // A case that ends with the button held lets it go away from the
    // button, so the next case starts with no button down.
    ~Window() {
        if (held)
            QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(290, 110));
    }

    QPoint Inside() const { return {30, 10}; }
    QPoint Outside() const { return {30, 60}; }
    void Move(QPoint p) { QTest::mouseMove(&button, p); }
    void Press() {
        QTest::mousePress(&button, Qt::LeftButton, {}, Inside());
        held = true;
    }
    void Release(QPoint p) {
        QTest::mouseRelease(&button, Qt::LeftButton, {}, p);
        held = false;
    }

    QWidget window;
    CTrackLookButton button{QStringLiteral("Edit Quote")};
    QPushButton other{QStringLiteral("Other")};
    bool held = false;
};

// The frame's two colours as the user sees them: top-left and bottom-right.
std::pair<COLORREF, COLORREF> FrameOf(int state, const QWidget* w) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE, w);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW, w);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT, w);
    switch (state) {
    case CTrackLookButton::kSunken: return {shadow, highlight};
    case CTrackLookButton::kRaised: return {highlight, shadow};
    default: return {face, face};
    }
}

int CountColour(const QImage& image, const QRect& region, const QColor& colour) {
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

}  // namespace

TEST(TrackLookButtonTest, TheFrameFollowsPointerPressAndFocus) {
    struct Case {
        const char* name;
        std::function<void(Window&)> steps;
        int frame;
        int hot;
        int down;
        int tracking;
        bool focus;
        int clicks;
    };
    const Case kCases[] = {
        {"the pointer over it raises it", [](Window& w) { w.Move(w.Inside()); }, CTrackLookButton::kRaised, 1, 0, 1,
         false, 0},
        {"leaving flattens it, also with the focus",
         [](Window& w) {
             w.button.setFocus();
             w.Move(w.Inside());
             w.Move(w.Outside());
         },
         CTrackLookButton::kFlat, 0, 0, 0, true, 0},
        {"the first press takes the focus, sunken",
         [](Window& w) {
             w.Move(w.Inside());
             w.Press();
         },
         CTrackLookButton::kSunken, 1, 1, 1, true, 0},
        {"the release clicks",
         [](Window& w) {
             w.Move(w.Inside());
             w.Press();
             w.Release(w.Inside());
         },
         CTrackLookButton::kRaised, 1, 0, 1, true, 1},
        {"dragged off and released outside: no click",
         [](Window& w) {
             w.Move(w.Inside());
             w.Press();
             w.Move(w.Outside());
             w.Release(w.Outside());
         },
         CTrackLookButton::kFlat, 0, 0, 0, true, 0},
        {"a double click clicks twice",
         [](Window& w) {
             w.Move(w.Inside());
             QTest::mouseDClick(&w.button, Qt::LeftButton, {}, w.Inside());
         },
         CTrackLookButton::kRaised, 1, 0, 1, true, 2},
        {"focus from the keyboard raises it", [](Window& w) { w.button.setFocus(Qt::TabFocusReason); },
         CTrackLookButton::kRaised, 1, 0, 0, true, 0},
        {"losing the focus flattens it",
         [](Window& w) {
             w.button.setFocus();
             w.other.setFocus();
         },
         CTrackLookButton::kFlat, 0, 0, 0, false, 0},
        {"Space clicks as on any push button",
         [](Window& w) {
             w.button.setFocus();
             QTest::keyClick(&w.button, Qt::Key_Space);
         },
         CTrackLookButton::kRaised, 1, 0, 0, true, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Window w;
        QSignalSpy clicks(&w.button, &QAbstractButton::clicked);
        c.steps(w);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.button.m_nFrameState, c.frame);
        EXPECT_EQ(w.button.m_bHot, c.hot);
        EXPECT_EQ(w.button.m_bLButtonDown, c.down);
        EXPECT_EQ(w.button.m_bTracking, c.tracking);
        EXPECT_EQ(w.button.hasFocus(), c.focus);
        EXPECT_EQ(clicks.count(), c.clicks);
        const QImage shown = Grab(&w.button);
        const auto [topLeft, bottomRight] = FrameOf(c.frame, &w.button);
        EXPECT_EQ(shown.pixelColor(0, 0), ToQColor(topLeft));
        EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() - 1), ToQColor(bottomRight));
    }
}

TEST(TrackLookButtonTest, BitmapAndCaptionByState) {
    struct Case {
        const char* name;
        bool disabledBitmap;
        bool focus;
        bool enabled;
        bool pressed;
        bool bitmapShown;
        QPoint bitmapAt;
        bool blue;
        bool embossed;
    };
    // The bitmap sits at the left of the frame less 5 by 2, centred
    // vertically: 15 high in 17 starts one pixel lower.
    const Case kCases[] = {
        {"normal: frame-coloured caption", true, false, true, false, true, {5, 3}, false, false},
        {"with the focus: blue caption", true, true, true, false, true, {5, 3}, true, false},
        {"pressed: moved one pixel", true, false, true, true, true, {6, 4}, false, false},
        {"disabled: the disabled bitmap, embossed caption", true, false, false, false, true, {5, 3}, false, true},
        {"disabled without a disabled bitmap: none", false, false, false, false, false, {5, 3}, false, true},
    };
    const QImage pencil = LoadBitmapResource(IDB_EDIT_QUOTE).convertToFormat(QImage::Format_RGB32);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.button.LoadBitmaps(IDB_EDIT_QUOTE, 0, c.disabledBitmap ? IDB_EDIT_QUOTE : 0);
        w.button.setEnabled(c.enabled);
        if (c.focus)
            w.button.setFocus();
        w.button.m_bLButtonDown = c.pressed;
        const QImage shown = Grab(&w.button);
        const bool bitmapThere =
            shown.copy(QRect(c.bitmapAt, pencil.size())).convertToFormat(QImage::Format_RGB32) == pencil;
        EXPECT_EQ(bitmapThere, c.bitmapShown);
        EXPECT_EQ(CountColour(shown, QRect(5, 0, 16, 21), QColor(255, 255, 0)) > 0, c.bitmapShown)
            << "the pencil's yellow";
        const QRect caption(26, 2, 85, 17);
        EXPECT_EQ(CountColour(shown, caption, QColor(0, 0, 255)) > 0, c.blue);
        const QColor highlight = ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT, &w.button));
        const QColor shadow = ToQColor(GetSysColor(COLOR_BTNSHADOW, &w.button));
        const QColor frame = ToQColor(GetSysColor(COLOR_WINDOWFRAME, &w.button));
        EXPECT_EQ(CountColour(shown, caption, highlight) > 0 && CountColour(shown, caption, shadow) > 0, c.embossed);
        EXPECT_EQ(CountColour(shown, caption, frame) > 0, !c.blue && !c.embossed);
    }
}

TEST(TrackLookButtonTest, LoadBitmapsStopsAtTheFirstMissingOne) {
    struct Case {
        const char* name;
        int normal, hot, disabled;
        bool result;
        bool normalLoaded, hotLoaded, disabledLoaded;
    };
    const Case kCases[] = {
        {"all three", IDB_SALVA, IDB_SALVA, IDB_SALVA, true, true, true, true},
        {"the normal one only", IDB_SALVA, 0, 0, true, true, false, false},
        {"no normal bitmap", 0, IDB_SALVA, IDB_SALVA, false, false, false, false},
        {"a normal bitmap that does not exist", 4711, IDB_SALVA, 0, false, false, false, false},
        {"a hot bitmap that does not exist", IDB_SALVA, 4711, IDB_SALVA, false, true, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTrackLookButton b;
        b.LoadBitmaps(IDB_ANNULLA, IDB_ANNULLA, IDB_ANNULLA);
        EXPECT_EQ(b.LoadBitmaps(c.normal, c.hot, c.disabled), c.result);
        EXPECT_EQ(!b.m_bmpNormal.isNull(), c.normalLoaded);
        EXPECT_EQ(!b.m_bmpHot.isNull(), c.hotLoaded);
        EXPECT_EQ(!b.m_bmpDisabled.isNull(), c.disabledLoaded);
    }
}

TEST(TrackLookButtonTest, LoadBitmapsByNameAsByNumber) {
    struct Case {
        const char* name;
        const char *normal, *hot, *disabled;
        bool result;
        bool normalLoaded, hotLoaded, disabledLoaded;
    };
    const Case kCases[] = {
        {"all three", "IDB_SALVA", "idb_salva", "#1004", true, true, true, true},
        {"the normal one only", "IDB_SALVA", "", "", true, true, false, false},
        {"no normal bitmap", "", "IDB_SALVA", "IDB_SALVA", false, false, false, false},
        {"a hot bitmap that does not exist", "IDB_SALVA", "IDB_NONE", "IDB_SALVA", false, true, false, false},
        {"a disabled bitmap that does not exist", "IDB_SALVA", "IDB_SALVA", "#4711", false, true, true, false},
    };
    const QImage save = LoadBitmapResource(IDB_SALVA);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTrackLookButton b;
        b.LoadBitmaps(IDB_ANNULLA, IDB_ANNULLA, IDB_ANNULLA);
        EXPECT_EQ(
            b.LoadBitmaps(QString::fromLatin1(c.normal), QString::fromLatin1(c.hot), QString::fromLatin1(c.disabled)),
            c.result);
        EXPECT_EQ(b.m_bmpNormal, c.normalLoaded ? save : QImage());
        EXPECT_EQ(b.m_bmpHot, c.hotLoaded ? save : QImage());
        EXPECT_EQ(b.m_bmpDisabled, c.disabledLoaded ? save : QImage());
    }
}

TEST(BitmapResourceTest, ThreeFourBitBitmaps) {
    struct Case {
        const char* name;
        int id;
        int width;
    };
    const Case kCases[] = {{"edit pencil", IDB_EDIT_QUOTE, 16}, {"save mark", IDB_SALVA, 14}, {"undo mark", IDB_ANNULLA, 15}};
    const auto u16 = [](const QByteArray& b, int at) { return int(uchar(b[at])) | int(uchar(b[at + 1])) << 8; };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QByteArray bmp = BitmapResource(c.id);
        ASSERT_GT(bmp.size(), 54);
        EXPECT_EQ(bmp.left(2), QByteArray("BM"));
        EXPECT_EQ(u16(bmp, 18), c.width);
        EXPECT_EQ(u16(bmp, 22), 15);
        EXPECT_EQ(u16(bmp, 28), 4) << "bits per pixel";
        const QImage image = LoadBitmapResource(c.id);
        EXPECT_EQ(image.size(), QSize(c.width, 15));
    }
    EXPECT_TRUE(BitmapResource(1006).isEmpty());
    EXPECT_TRUE(LoadBitmapResource(1006).isNull());
}

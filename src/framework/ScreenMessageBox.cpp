#include "framework/ScreenMessageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

namespace {

QMessageBox::StandardButtons ButtonsFor(unsigned type) {
    switch (type & 0x0F) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconFor(unsigned type) {
    switch (type & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int ButtonCode(int button) {
    switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

bool CanShow() {
    // Widgets need a QApplication; a console host or tool only has a core one.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<const QApplication*>(app))
        return false;
    // Widgets live on the application's thread only.
    if (QThread::currentThread() != app->thread())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QString ApplicationTitle() {
    QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

int Show(const MessageBoxRequest& request, const QString& caption) {
    QWidget* owner = request.kind == MessageBoxRequest::Kind::Application ? QApplication::activeWindow() : nullptr;
    QMessageBox box(IconFor(request.type), caption, request.text, ButtonsFor(request.type), owner);
    return ButtonCode(box.exec());
}

const ScreenMessageBoxes kScreen = {CanShow, ApplicationTitle, Show};

[[maybe_unused]] const bool g_bInstalled = (InstallScreenMessageBoxes(&kScreen), true);

}  // namespace

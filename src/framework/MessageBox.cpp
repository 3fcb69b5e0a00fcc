#include "framework/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <new>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

namespace {

QString DefaultSystemCaption() { return QStringLiteral("Error"); }

QString ApplicationTitle() {
    QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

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

int DefaultSink(const MessageBoxRequest& request) {
    if (CanShowMessageBoxes()) {
        QWidget* owner = request.kind == MessageBoxRequest::Kind::Application
                             ? QApplication::activeWindow()
                             : nullptr;
        const QString caption = request.caption.isEmpty() && request.kind == MessageBoxRequest::Kind::System
                                    ? DefaultSystemCaption()
                                    : request.caption;
        QMessageBox box(IconFor(request.type), caption, request.text,
                        ButtonsFor(request.type), owner);
        return ButtonCode(box.exec());
    }
    std::fprintf(stderr, "%s\n", MessageLine(request.text).toLocal8Bit().constData());
    return DefaultButton(request.type);
}

// Constant-initialised, so a sink installed during dynamic initialisation
// finds it ready.
std::mutex g_sinkMutex;

// Guarded by g_sinkMutex. A function's static for the same reason.
MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

int Show(const MessageBoxRequest& request) {
    // Called on a copy, outside the lock: a sink may replace the sink, and
    // boxes of several threads do not wait for each other.
    MessageSink sink;
    {
        const std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = Sink();
    }
    return sink ? sink(request) : DefaultSink(request);
}

}  // namespace

MessageSink SetMessageSink(MessageSink sink) {
    const std::lock_guard<std::mutex> lock(g_sinkMutex);
    MessageSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

bool CanShowMessageBoxes() {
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

int DefaultButton(unsigned type) { return (type & 0x0F) == MB_YESNO ? IDYES : IDOK; }

QString MessageLine(const QString& text) { return text.simplified(); }

int AfxMessageBox(const QString& text, unsigned type) {
    return Show({MessageBoxRequest::Kind::Application, text, ApplicationTitle(), type});
}

int SystemMessageBox(const QString& text, const QString& caption, unsigned type) {
    return Show({MessageBoxRequest::Kind::System, text, caption, type});
}

void ReportException(const std::exception& e) {
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
    AfxMessageBox(outOfMemory ? QStringLiteral("Out of memory.") : QString::fromLocal8Bit(e.what()),
                  MB_OK | MB_ICONEXCLAMATION);
}

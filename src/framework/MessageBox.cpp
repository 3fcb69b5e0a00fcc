#include "framework/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <new>

#include <QCoreApplication>

#include "framework/ScreenMessageBox.h"

namespace {

// Constant-initialised: set during static initialisation, read after it.
const ScreenMessageBoxes* g_pScreen = nullptr;

QString DefaultSystemCaption() { return QStringLiteral("Error"); }

QString ApplicationTitle() { return g_pScreen ? g_pScreen->applicationTitle() : QCoreApplication::applicationName(); }

int DefaultSink(const MessageBoxRequest& request) {
    if (CanShowMessageBoxes()) {
        const QString caption = request.caption.isEmpty() && request.kind == MessageBoxRequest::Kind::System
                                    ? DefaultSystemCaption()
                                    : request.caption;
        return g_pScreen->show(request, caption);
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

void InstallScreenMessageBoxes(const ScreenMessageBoxes* boxes) { g_pScreen = boxes; }

bool CanShowMessageBoxes() { return g_pScreen && g_pScreen->canShow(); }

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

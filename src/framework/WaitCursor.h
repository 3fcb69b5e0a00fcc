#pragma once

// The framework's wait cursor: shown over the whole application for as long
// as the object lives, also when the work ends in an exception.
//
// The cursor belongs to the application's thread. Elsewhere, and in a
// program without a QGuiApplication, the object shows nothing: a worker
// thread's wait is not the user's.

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

class CWaitCursor {
public:
    CWaitCursor() {
        const QCoreApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        m_bShown = app && QThread::currentThread() == app->thread();
        if (m_bShown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~CWaitCursor() {
        if (m_bShown)
            QGuiApplication::restoreOverrideCursor();
    }

    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_bShown = false;
};

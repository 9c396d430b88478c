#include "X11Desktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QWindow>

namespace pinwick::test {

bool settle(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return done();
}

WindowEvents::WindowEvents(QEvent::Type type)
    : m_type(type)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool WindowEvents::waitForMore(int seen, int milliseconds)
{
    return settle([&] { return m_count > seen; }, milliseconds);
}

bool WindowEvents::eventFilter(QObject* watched, QEvent* event)
{
    // The window gets it first; its widgets may see it again.
    if (event->type() == m_type && event->spontaneous() && qobject_cast<QWindow*>(watched))
        ++m_count;
    return false;
}

Program::Program(const QString& program, const QStringList& arguments)
{
    m_process.start(program, arguments);
}

Program::~Program()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

bool Openbox::start()
{
    if (!m_ready.isValid())
        return false;
    const QString flag = m_ready.filePath(QStringLiteral("ready"));
    m_program = std::make_unique<Program>(QStringLiteral("openbox"),
        QStringList {
            QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + flag});
    // A busy machine can take many seconds to start it; an idle one returns at once.
    return m_program->started() && settle([&] { return QFileInfo::exists(flag); }, 60'000);
}

} // namespace pinwick::test

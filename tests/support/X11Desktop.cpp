#include "X11Desktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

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
    return m_program->started() && settle([&] { return QFileInfo::exists(flag); });
}

} // namespace pinwick::test

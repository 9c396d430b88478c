#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// A one-connection server made with plain POSIX calls, so that the hand-off client meets a peer that
// shares none of its socket code. `behave` gets the accepted descriptor and the request line.
struct RawServer {
    using Behaviour = std::function<void(int fd, const QByteArray& request)>;

    QString path;
    int listener = -1;
    QByteArray request;
    std::thread thread;

    RawServer(const QString& p, Behaviour behave, std::chrono::milliseconds startAfter = {})
        : path(p)
    {
        thread = std::thread([this, behave, startAfter] {
            std::this_thread::sleep_for(startAfter);
            listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const QByteArray bytes = QFile::encodeName(path);
            std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()) + 1);
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                || ::listen(listener, 4) != 0)
                return;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            char c;
            while (::read(fd, &c, 1) == 1 && c != '\n')
                request.append(c);
            behave(fd, request);
            ::close(fd);
        });
    }
    ~RawServer()
    {
        if (thread.joinable())
            thread.join();
        if (listener >= 0)
            ::close(listener);
    }

    // False once the client has gone; that must not end the test process.
    static bool send(int fd, const QByteArray& bytes)
    {
        return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }

    // Holds the connection open, reading and dropping anything, until the client hangs up (or a
    // minute passes, so that a client that never gives up still ends the test).
    static void untilHangUp(int fd)
    {
        pollfd watched {fd, POLLIN, 0};
        char chunk[256];
        for (int waited = 0; waited < 60'000; waited += 100) {
            if (::poll(&watched, 1, 100) > 0 && ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) <= 0)
                return;
        }
    }
};

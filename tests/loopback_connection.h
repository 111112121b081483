// A TCP connection over the loopback interface, for an input that sends some bytes and then
// resets: a read error after data, which no file gives on demand. POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wayfold::test {

struct LoopbackConnection {
    int client = -1, server = -1;  // both ends; -1 when the connection could not be made
};

// `flags` are added to the sockets' type (SOCK_CLOEXEC keeps them from child processes).
inline LoopbackConnection ConnectOverLoopback(int flags = 0) {
    LoopbackConnection connection;
    int listener = ::socket(AF_INET, SOCK_STREAM | flags, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener, 1) == 0 && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        connection.client = ::socket(AF_INET, SOCK_STREAM | flags, 0);
        if (::connect(connection.client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            connection.server = ::accept4(listener, nullptr, nullptr, flags);
        }
    }
    if (listener >= 0) ::close(listener);
    return connection;
}

// Closes `end` so that the other end gets a reset (RST), not an orderly end of the stream.
inline void Reset(int end) {
    linger reset{1, 0};
    ::setsockopt(end, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(end);
}

}  // namespace wayfold::test

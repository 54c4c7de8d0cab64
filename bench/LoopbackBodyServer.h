/*
 * Listens on a loopback port chosen by the system and runs one accept thread, which starts a
 * further thread for each connection. The head and body are built before any thread starts and
 * only read afterwards, so the workers share them without a lock. Clients must close their
 * connections before the server is destroyed, because the destructor waits for each worker.
 */
#pragma once
// A loopback HTTP server for the download benchmarks: answers every request
// on a connection with the same large body.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Brix::Bench
{
/// Answers every request on a connection with the same large body.
class BodyServer
{
public:
    explicit BodyServer(size_t size) : m_body(size, 'b')
    {
        m_head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 std::to_string(size) + "\r\n\r\n";
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listen, 16);
        socklen_t length = sizeof(address);
        // The port was left at 0 for bind, so the number actually assigned has to be read back
        // here.
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~BodyServer()
    {
        m_stop = true;
        // Joined before the workers, since this thread appends to m_workers; afterwards the vector
        // no longer changes.
        m_thread.join();
        for (std::thread& worker : m_workers)
            worker.join();
        close(m_listen);
    }
    int Port() const { return m_port; }

private:
    void Run()
    {
        while (!m_stop)
        {
            pollfd p{m_listen, POLLIN, 0};
            // The 50 ms timeout lets the loop look at m_stop again even when no client connects.
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd >= 0)
                m_workers.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd)
    {
        std::string pending;
        char buffer[4096];
        for (;;)
        {
            const ssize_t received = recv(fd, buffer, sizeof(buffer), 0);
            if (received <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(received));
            size_t end;
            // A blank line split across two reads is found once both parts are in pending; two
            // requests in one read get two responses.
            while ((end = pending.find("\r\n\r\n")) != std::string::npos)
            {
                pending.erase(0, end + 4);
                if (!SendAll(fd, m_head) || !SendAll(fd, m_body))
                {
                    close(fd);
                    return;
                }
            }
        }
        close(fd);
    }
    static bool SendAll(int fd, const std::string& data)
    {
        size_t at = 0;
        while (at < data.size())
        {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a partial
            // send continues from the new offset.
            const ssize_t sent = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            at += static_cast<size_t>(sent);
        }
        return true;
    }

    std::string m_body;
    std::string m_head;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_workers;
};

}  // namespace Brix::Bench

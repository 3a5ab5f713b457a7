/*
 * Binds a listening socket to a port the system picks on the loopback address and runs an accept
 * thread that gives each connection its own serving thread. A serving thread reads the request
 * head, records it and asks the responder for a Reply while holding the mutex, then writes the
 * reply and closes the socket. One mutex guards the requests, the release counter and the stopping
 * flag, and one condition variable wakes both waitForRequests and connections held until release.
 * The destructor stops the accept loop, wakes held connections and joins every thread before
 * closing the listener.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of the update check: it records each request's head and
// answers it as the test's responder says, or holds the connection open without a word until released.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    // The answer to one request, made by the responder.
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string location;           // sent as Location when not empty
        bool holdUntilReleased = false; // accept, read, then say nothing until release() or the end

        static Reply answer (int status, std::string body = {}) { return { status, std::move (body), {}, false }; }
        static Reply redirect (std::string location) { return { 302, {}, std::move (location), false }; }
        static Reply heldAnswer (int status, std::string body = {}) { return { status, std::move (body), {}, true }; }
    };

    /** Called for each request with its target ("/korvane_update.php?v=1.0.3") and its number from 0. */
    using Responder = std::function<Reply (const std::string& target, int requestNumber)>;

    // Port 0 lets the system choose a free port; getsockname then reads back the one assigned.
    explicit LoopbackHttpServer (Responder responderToUse)
        : responder (std::move (responderToUse))
    {
        listener = socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopbackAddress (0);
        bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        listen (listener, SOMAXCONN);
        socklen_t length = sizeof (address);
        getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
        // The accept thread starts last, once the listener and port are ready.
        acceptThread = std::thread ([this] { acceptConnections(); });
    }

    // The accept thread is joined before the connection threads, so connectionThreads no longer
    // grows while it is joined. Held connections wake on stopping and close without replying.
    ~LoopbackHttpServer()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }

        changed.notify_all();
        acceptThread.join();

        for (auto& thread : connectionThreads)
            thread.join();

        // The listener is closed only after the accept thread that polls it has finished.
        close (listener);
    }

    int getPort() const { return port; }

    std::string getBaseAddress() const { return "http://127.0.0.1:" + std::to_string (port); }

    /** Every request head received so far, request line and headers, without the final blank line. */
    std::vector<std::string> getRequests() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requests;
    }

    bool waitForRequests (size_t count, std::chrono::milliseconds timeout = std::chrono::seconds (10))
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Returns false when the timeout passes before count requests have been recorded.
        return changed.wait_for (lock, timeout, [&] { return requests.size() >= count; });
    }

    /** Lets every held connection send its reply now. */
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // A counter rather than a flag: each held connection waits for a change from the value
            // it saw when it began waiting, so one release frees only the connections held by
            // then, and later held replies wait for the next release.
            ++releases;
        }

        changed.notify_all();
    }

    /** A port on which nothing listens: connections to it are refused. */
    static int findRefusingPort()
    {
        // Binds to port 0 without listening, reads the assigned port and closes the socket,
        // leaving a port that had no listener.
        const auto probe = socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopbackAddress (0);
        bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        socklen_t length = sizeof (address);
        getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length);
        close (probe);
        return ntohs (address.sin_port);
    }

    // Port and address are converted to network byte order.
    static sockaddr_in loopbackAddress (int portNumber)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) portNumber);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        return address;
    }

private:
    void acceptConnections()
    {
        for (;;)
        {
            pollfd waiting { listener, POLLIN, 0 };

            // The 20 ms poll timeout makes the loop check stopping at least that often even when
            // no client connects.
            if (poll (&waiting, 1, 20) > 0)
            {
                const auto connection = accept (listener, nullptr, nullptr);

                if (connection >= 0)
                    connectionThreads.emplace_back ([this, connection] { serve (connection); });
            }

            const std::lock_guard<std::mutex> lock (mutex);

            if (stopping)
                return;
        }
    }

    void serve (int connection)
    {
        std::string head;
        char buffer[4096];

        // Reads until the blank line that ends the head. A silent peer for 5 seconds, a closed
        // connection or an error stops reading with whatever arrived.
        while (head.find ("\r\n\r\n") == std::string::npos)
        {
            pollfd waiting { connection, POLLIN, 0 };

            if (poll (&waiting, 1, 5000) <= 0)
                break;

            const auto received = recv (connection, buffer, sizeof (buffer), 0);

            if (received <= 0)
                break;

            head.append (buffer, (size_t) received);
        }

        // If no blank line arrived, find gives npos and the whole received text is kept.
        head = head.substr (0, head.find ("\r\n\r\n"));
        const auto lineEnd = head.find ("\r\n");
        const auto requestLine = head.substr (0, lineEnd);
        // The target lies between the first and last spaces: "GET /a?v=1 HTTP/1.1" has them at 3
        // and 10, giving "/a?v=1".
        const auto targetStart = requestLine.find (' ') + 1;
        const auto target = requestLine.substr (targetStart, requestLine.rfind (' ') - targetStart);

        int number = 0;
        Reply reply;

        {
            // The responder runs under the mutex, so responder calls are serialised and numbers
            // follow the order of recording. Because std::mutex is not recursive, the responder
            // must not call getRequests, waitForRequests or release.
            const std::lock_guard<std::mutex> lock (mutex);
            number = (int) requests.size();
            requests.push_back (head);
            reply = responder (target, number);
        }

        changed.notify_all();

        if (reply.holdUntilReleased)
        {
            std::unique_lock<std::mutex> lock (mutex);
            const auto releasesBefore = releases;
            changed.wait (lock, [&] { return stopping || releases != releasesBefore; });

            // At shutdown a held connection is closed with no reply at all.
            if (stopping)
            {
                close (connection);
                return;
            }
        }

        // The reason phrase is always "Status"; only the code varies.
        std::string answer = "HTTP/1.1 " + std::to_string (reply.status) + " Status\r\n";

        if (! reply.location.empty())
            answer += "Location: " + reply.location + "\r\n";

        // Content-Length and Connection: close let the client know where the body ends.
        answer += "Content-Length: " + std::to_string (reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        answer += reply.body;

        // send may write only part of the buffer, so it is called again for the rest. MSG_NOSIGNAL
        // keeps a peer that has already closed from raising SIGPIPE.
        for (size_t sent = 0; sent < answer.size();)
        {
            const auto written = send (connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);

            if (written <= 0)
                break;

            sent += (size_t) written;
        }

        close (connection);
    }

    Responder responder;
    int listener = -1;
    int port = 0;
    std::thread acceptThread;
    std::vector<std::thread> connectionThreads; // only the accept thread adds, only the destructor joins

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> requests;
    int releases = 0;
    bool stopping = false;
};

/*
 * Answers HTTP requests from a table of replies that a test fills in, and records what was asked.
 * A request goes from the accepting thread to a thread of its own, which reads the head, stores
 * it, copies the reply for its path and sends that copy. One mutex guards the table, the recorded
 * requests, the open sockets and the stop flag, but is not held while sending or receiving.
 * Stopping depends on order: set the flag, shut the sockets, wake the silent threads, then join
 * the acceptor before the connections.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halden::test {

// A small HTTP/1.1 service on 127.0.0.1 and a port of its own, for the
// update check's tests: each path answers as it was told, and every request
// is kept. One thread accepts; each connection has its own, so that a path
// that never answers holds only its own connection. Stops with the object.
class LoopbackHttpServer {
  public:
    // Tests fill this by position, as in {200, body, {}, false}, so a new field belongs at the
    // end.
    struct Reply {
        int status = 200;
        std::string body;
        // Whole header lines, each ending in "\r\n".
        std::string headers;
        // Reads the request and then stays silent until the service stops.
        bool neverAnswer = false;
        // Without it, the body ends where the connection closes.
        bool withLength = true;
    };

    struct Request {
        std::string method, target, head;
    };

    LoopbackHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname reads back below, so
        // several services can run at once.
        address.sin_port = 0;
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        // After a failure here no thread is started and port() stays 0, which is why the
        // destructor asks whether the acceptor is joinable.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 16) != 0)
            return;
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackHttpServer() {
        {
            // Connections are closed and taken off open_ under this same mutex, so no socket shut
            // down here can already be closed and its number reused. The shutdown ends a blocked
            // recv.
            const std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
            for (const int connection : open_)
                ::shutdown(connection, SHUT_RDWR);
        }
        silent_.notify_all();
        if (acceptor_.joinable())
            acceptor_.join();
        // The acceptor has ended, so nothing adds to this list any more. The mutex must be free
        // here, because each connection thread takes it once more before it ends.
        for (auto& connection : connections_)
            connection.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    juce::String address(const juce::String& path) const { return "http://127.0.0.1:" + juce::String(port_) + path; }

    // What a path (the target without its parameters) answers; unknown paths
    // answer 404.
    void answer(const std::string& path, Reply reply) {
        const std::lock_guard<std::mutex> hold(mutex_);
        replies_[path] = std::move(reply);
    }
    void answerJson(const std::string& path, const std::string& json) { answer(path, Reply{200, json, {}, false}); }
    void redirect(const std::string& path, const std::string& location) {
        answer(path, Reply{302, {}, "Location: " + location + "\r\n", false});
    }

    std::vector<Request> requests() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return requests_;
    }

  private:
    void acceptLoop() {
        for (;;) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 20 ms limit is how the loop comes to notice stopping_ when nobody connects.
            const int ready = ::poll(&waiting, 1, 20);
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                if (stopping_)
                    return;
                if (ready <= 0)
                    continue;
                // Accepting and registering happen under the same lock as the stop check, so the
                // destructor finds a connection in both lists or in neither.
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    continue;
                open_.push_back(connection);
                connections_.emplace_back([this, connection] { serve(connection); });
            }
        }
    }

    void serve(int connection) {
        std::string head;
        char buffer[4096];
        // The size is checked before each read, so a head can reach 65535 + 4096 = 69631 bytes.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const auto got = ::recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            head.append(buffer, static_cast<size_t>(got));
        }
        Request request;
        request.head = head;
        const auto firstSpace = head.find(' ');
        const auto secondSpace = head.find(' ', firstSpace + 1);
        // For "GET /check?v=1 HTTP/1.1" the spaces are at 3 and 14, which gives "GET" and the 10
        // characters "/check?v=1". Otherwise both stay empty, and the request is still recorded.
        if (firstSpace != std::string::npos && secondSpace != std::string::npos) {
            request.method = head.substr(0, firstSpace);
            request.target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        }
        const auto path = request.target.substr(0, request.target.find('?'));

        Reply reply{404, "not here", {}, false};
        {
            std::unique_lock<std::mutex> hold(mutex_);
            // Recorded before any answer, so a test can wait for a request that stays unanswered.
            // The silent wait below releases the mutex, so other connections carry on.
            requests_.push_back(request);
            if (const auto found = replies_.find(path); found != replies_.end())
                reply = found->second;
            if (reply.neverAnswer)
                silent_.wait(hold, [this] { return stopping_; });
        }
        if (!reply.neverAnswer) {
            const std::string length =
                reply.withLength ? "Content-Length: " + std::to_string(reply.body.size()) + "\r\n" : "";
            const std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                                         "\r\nContent-Type: application/json\r\n" + length + "Connection: close\r\n" +
                                         reply.headers + "\r\n" + reply.body;
            size_t sent = 0;
            while (sent < response.size()) {
                // MSG_NOSIGNAL turns a client that has gone away into an error result; the signal
                // would end the whole test program. send may take just a part, hence the loop.
                const auto wrote = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0)
                    break;
                sent += static_cast<size_t>(wrote);
            }
        }
        const std::lock_guard<std::mutex> hold(mutex_);
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
        std::erase(open_, connection);
    }

    static std::string reason(int status) {
        switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        default: return "Status";
        }
    }

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable silent_;
    bool stopping_ = false;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
    std::vector<int> open_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

} // namespace halden::test

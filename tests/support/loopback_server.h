#pragma once
// A small HTTP server on 127.0.0.1 for tests of downloads: serves files of a folder (with
// Range support from cpp-httplib) plus handlers a test adds, and records the Range headers
// it was asked for.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace TestSupport {

class LoopbackServer {
public:
    LoopbackServer() {
        // Noted before any handler answers: the server's logger runs only after the whole body
        // went out, so a client holding its full answer could look before its request was noted.
        m_server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(m_mtx);
            m_requests.push_back(req.path + " " + req.get_header_value("Range"));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~LoopbackServer() { stop(); }

    httplib::Server& server() { return m_server; }
    void serveFolder(const std::string& folder) { m_server.set_mount_point("/files", folder); }
    void start() {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    void stop() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // "path range" for each request, in order.
    std::vector<std::string> requests() {
        std::lock_guard lock(m_mtx);
        return m_requests;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mtx;
    std::vector<std::string> m_requests;
};

} // namespace TestSupport

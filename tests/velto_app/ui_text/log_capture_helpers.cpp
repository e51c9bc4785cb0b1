/*
 * Collects log output in memory so that tests can search it. The constructor routes brisktrace
 * into a string stream, the destructor resets the logger, and reads first drain what is pending.
 */
#include "log_capture.h"

#include <spdlog/sinks/ostream_sink.h>

#include "brisktrace/brisktrace.h"

LogCapture::LogCapture() : m_stream(std::make_shared<std::ostringstream>()) {
    brisktrace::Config config;
    // The sink keeps a reference to the stream, not a copy, so the stream must outlive the sink.
    config.customSinks.push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(*m_stream));
    brisktrace::detail::init_checked(config, 200);
    brisktrace::enable(brisktrace::Level::Debug);
}

// Runs before m_stream is destroyed, so the stream still exists while the logger is reset.
LogCapture::~LogCapture() { brisktrace::reset(); }

std::string LogCapture::text() {
    // Waiting comes before flushing, so that messages still under way reach the stream before it
    // is read.
    brisktrace::wait_idle();
    brisktrace::flush();
    return m_stream->str();
}

int LogCapture::count(const std::string& needle) {
    const std::string all = text();
    int n = 0;
    // The search resumes after the whole match, so overlapping hits count once: "aa" in "aaa"
    // gives 1.
    for (std::size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size())) ++n;
    return n;
}

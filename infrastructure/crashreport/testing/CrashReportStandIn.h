#pragma once
// A local stand-in of the crash-report service: an HTTPS server on loopback
// with the test CA's "localhost" certificate that answers each form with the
// next scripted reply text ("mks_reply=..."), the ask queries (forms
// without a "file" part) from one script and the full queries from another.
// The client's empty probe request is answered with an empty 200.

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "infrastructure/crashreport/CrashReportSettings.h"

namespace Brix::Testing
{

class TestServer;

/// One form the stand-in received.
struct ReceivedForm
{
    std::string head;
    std::string body;
    /// The form's field names in order, and each field's raw content.
    std::vector<std::string> names;
    std::map<std::string, std::string> fields;
    bool IsAsk() const { return fields.count("file") == 0; }
};

class CrashReportStandIn
{
public:
    /// Trusts the test CA for the process (the TLS engine's trust store).
    CrashReportStandIn();
    ~CrashReportStandIn();

    /// Replies to the next ask and full queries; when a script runs out its
    /// last reply repeats.
    void ScriptAsk(std::vector<std::string> replies);
    void ScriptFull(std::vector<std::string> replies);

    int Port() const;
    /// Settings that reach the stand-in over HTTPS ("localhost").
    Products::Common::Brix::CrashReport::CrashReportServiceSettings Service() const;
    std::vector<ReceivedForm> Forms();
    /// The forms once at least `count` arrived (or after 10 seconds), for
    /// clients that do not wait for the reply.
    std::vector<ReceivedForm> WaitForForms(std::size_t count);

    /// Splits a multipart body by the boundary of the content type in `head`.
    static ReceivedForm Parse(const std::string& head, const std::string& body);

private:
    std::string NextReply(bool ask);

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_ask{"mks_reply=2\r\nmks_sessionid=1"};
    std::vector<std::string> m_full{"mks_reply=4"};
    std::size_t m_askIndex = 0;
    std::size_t m_fullIndex = 0;
    std::vector<ReceivedForm> m_forms;
    std::unique_ptr<TestServer> m_server;
};

/// The content of the form field with this name after unscrambling with the
/// text variant (the key's default values).
std::string UnscrambleText(const std::string& content);

}  // namespace Brix::Testing

// The file store's upload over real TLS on the loopback interface, with the
// session token checked by a responder module on a real bus: a stored file
// and its metadata document, every error status with its one write-done
// reply, a file that is already stored, two uploads of one file at once, a
// broken-off upload and a server stop while a token check is pending.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "Services/FileStore/file_store.grpc.pb.h"
#include "kernel/module/ResponseException.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestResources.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Authentication.h"
#include "network/agentserver/AgentServices.h"
#include "network/agentserver/ResponseLister.h"
#include "network/agentserver/testing/EndpointModule.h"
#include "network/agentserver/testing/LoopbackTls.h"
#include "network/agentserver/testing/ResponderModule.h"

namespace
{

namespace fs = std::filesystem;
namespace Kernel = Brix::Common::Kernel;
namespace Message = Brix::Common::Message;
namespace FileStore = Brix::Common::Microservices::FileStore;
namespace Authentication = Brix::Common::Services::Authentication;
using Brix::Testing::WaitUntil;
using MessagePtr = std::shared_ptr<Kernel::IMessage>;
using DoneStatus = FileStore::UploadResponse::WriteDoneReply;

// Server settings whose upload directory the test sets.
class CUploadPathConfiguration : public Brix::Kernel::CServerConfigurationResourceImpl
{
public:
    // Built on a test install configuration; the upload path starts out empty until SetPath is
    // called.
    CUploadPathConfiguration()
        : CServerConfigurationResourceImpl(std::make_shared<Brix::Testing::CTestInstallConfiguration>())
    {
    }
    // Left empty so that the settings never depend on a database resource.
    void AttachDatabase(const Kernel::IResourcePtr&) override {}
    std::string GetQuarantineUploadPath() const override
    {
        // Server code may ask for the path on another thread while a test changes it. The string
        // is returned by value, so the caller's copy stays valid after the lock is released.
        std::lock_guard lock(m_mutex);
        return m_path;
    }
    void SetPath(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        m_path = path;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_path;
};

// The authentication module's answer to each test token.
MessagePtr AnswerToken(const MessagePtr& message)
{
    // The cast to a reference throws std::bad_cast for another message type. SetUp registers the
    // responder for this one request type, which keeps the cast valid.
    const auto& request =
        dynamic_cast<const Message::Authentication::CGetSessionTokenEntityRequest&>(*message);
    const auto& token = request.GetRequest().token().token_value();
    // A null answer leaves the request open. The server-stop test relies on this and later sends a
    // response for the held request itself.
    if (token == "hold")
        return nullptr;
    // Answers with the general error response instead of the token response and puts no exception
    // into it, so the upload has to cope with an error that has no details.
    if (token == "no exception")
    {
        auto error = std::make_shared<Brix::Common::Module::CResponseException>();
        error->SetRequestId(request.GetRequestId());
        return error;
    }
    auto response = std::make_shared<Message::Authentication::CGetSessionTokenEntityResponse>();
    // The response repeats the request's id, which ties it to the upload that asked.
    response->SetRequestId(request.GetRequestId());
    auto& body = response->GetResponse();
    if (token == "device" || token == "staff")
    {
        body.set_result_type(Authentication::SUCCESS);
        auto* entity = body.mutable_success_result()->mutable_entity();
        // Both tokens give a successful lookup and differ in the entity type. "staff" therefore
        // tests the refusal of a valid session that doesn't belong to a device; it gets no device
        // claims.
        entity->set_type(token == "device" ? Authentication::DEVICE : Authentication::STAFF_USER);
        if (token == "device")
            entity->mutable_device_entity_claims()->mutable_uuid()->set_uuid("6f1c2e8a-device");
        return response;
    }
    // Any token not handled above ends here as a failure. "expired" has no branch of its own: it
    // falls through to INVALID_TOKEN with TOKEN_EXPIRED, as an unknown token would.
    body.set_result_type(Authentication::FAILURE);
    auto* error = body.mutable_error_result();
    if (token == "server error")
    {
        error->set_error_code(Authentication::GetSessionTokenEntityResponseError::SERVER_ERROR);
        // This text has to reappear at the end of the status message that the "server error" case
        // expects.
        error->set_error_message("store unreachable");
    }
    else
    {
        error->set_error_code(Authentication::GetSessionTokenEntityResponseError::INVALID_TOKEN);
        // The two token states differ on the bus, but the failure table expects the same client
        // message for both.
        error->set_token_status(token == "revoked" ? Authentication::TOKEN_REVOKED
                                                   : Authentication::TOKEN_EXPIRED);
    }
    return response;
}

// Builds the opening message. An empty token leaves the claims unset rather than setting an empty
// value, and `withMetadata` false leaves out the metadata, so both absences can be tested.
FileStore::UploadRequest Start(const std::string& token, const std::string& sha256, std::int64_t size,
                               bool withMetadata = true)
{
    FileStore::UploadRequest request;
    auto* start = request.mutable_start();
    if (!token.empty())
        start->mutable_claims()->set_token_value(token);
    // The hash is passed as raw bytes, not as hex text; the hex form appears in the stored file's
    // name.
    start->set_file_sha256(sha256);
    start->set_file_size(size);
    if (withMetadata)
    {
        // These bytes check the hex conversion: 0x0a must keep its leading zero and 0xff must give
        // two digits, so the document has to contain "0aff".
        start->mutable_metadata()->set_original_file_sha1(std::string("\x0a\xff", 2));
        // Differs from the hash in `file_sha256`, so a test can tell which of the two went into
        // the file name and which into the metadata document.
        start->mutable_metadata()->set_original_file_sha256(std::string("\x12\x34\x56", 3));
    }
    return request;
}

FileStore::UploadRequest Chunk(const std::string& data)
{
    FileStore::UploadRequest request;
    request.mutable_chunk()->set_data(data);
    return request;
}

// What the client saw of one upload: the replies in order of arrival, and the final status of the
// call.
struct Outcome
{
    std::vector<FileStore::UploadResponse> responses;
    grpc::Status status;
};

// One upload as an agent runs it: the first message, then, once the ready
// reply came, the chunks; `beforeDone` runs before the half-close.
Outcome RunUpload(const std::shared_ptr<grpc::Channel>& channel,
                  const std::optional<FileStore::UploadRequest>& first,
                  const std::vector<std::string>& chunks, const std::function<void()>& beforeDone = {})
{
    FileStore::FileStore::Stub stub(channel);
    grpc::ClientContext context;
    // Bounds the whole call, so a server that never answers makes the test fail with a deadline
    // status instead of hanging.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    auto stream = stub.Upload(&context);
    Outcome outcome;
    FileStore::UploadResponse response;
    // Without a first message nothing is written or read here, and the call goes straight on to
    // the half-close.
    if (first)
    {
        stream->Write(*first);
        // Blocks until the server has replied or ended the call. A refused upload gets its
        // write-done reply here, so its chunks are never sent.
        if (stream->Read(&response))
        {
            outcome.responses.push_back(response);
            // The results of the chunk writes are ignored because the server may already have
            // ended the call, for example when the directory is missing. The reason then comes
            // from Finish.
            if (response.has_start_reply_ready())
                for (const auto& data : chunks)
                    stream->Write(Chunk(data));
        }
    }
    if (beforeDone)
        beforeDone();
    stream->WritesDone();
    // Reads until the stream ends, so a surplus reply would be collected too and break the tests'
    // exact reply counts. Finish then delivers the status.
    while (stream->Read(&response))
        outcome.responses.push_back(response);
    outcome.status = stream->Finish();
    return outcome;
}

// Returns the bytes unchanged, thanks to binary mode. A file that can't be opened gives an empty
// string, so a missing file shows up as a failed comparison.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Lists the plain names of everything in the directory, so leftover temporary files show up as
// well. Throws if the directory doesn't exist.
std::vector<std::string> FilesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting makes the list comparable with a fixed
    // one.
    std::sort(names.begin(), names.end());
    return names;
}

// Two raw bytes, 0x01 and 0xab, which give the base name "01ab". The first byte shows that the
// leading zero is kept.
const std::string kHash("\x01\xab", 2);

// Gives each test a directory, a bus with the endpoint and responder modules, a running TLS server
// and two client channels, one with and one without a certificate.
class UploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run side by side out of each
        // other's directories.
        m_directory =
            fs::temp_directory_path() / ("brix-upload-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run with the same process id may have left, since the
        // tests compare the complete directory listing.
        fs::remove_all(m_directory);
        fs::create_directories(m_directory);
        m_configuration->SetPath(m_directory.string());

        m_endpoint =
            std::make_shared<Brix::Testing::CEndpointModule>(Brix::Testing::AgentResponseTypes(), 550);
        // Set before Initialize, so the endpoint has the test's settings from the start. The
        // object stays shared, and a later SetPath acts on the running server.
        m_endpoint->configuration = m_configuration;
        m_responder = std::make_shared<Brix::Testing::CResponderModule>(std::vector<Kernel::MessageType>{
            Message::Authentication::CGetSessionTokenEntityRequest::GetClassType()});
        // Set before the module starts, so that no request can arrive without an answer function.
        m_responder->answer = &AnswerToken;
        m_endpoint->Initialize(m_resources.collection);
        m_responder->Initialize(m_resources.collection);
        m_endpoint->Start();
        m_responder->Start();

        // Port 0 lets the system pick a free port, which Channel then asks the server for.
        m_server.SetListeningAddress("127.0.0.1:0");
        m_server.SetCredentials(Brix::Testing::LoopbackServerCredentials());
        Brix::NetworkGrpc::ServerGrpcVanilla::RegisterServices(m_server, m_endpoint->proxy);
        m_server.Start(2, 40, 0);
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(m_server.IsRunning());
        m_agent = Channel(true);
        m_anonymous = Channel(false);
    }

    // Usable only after the server has started, because the port isn't known before.
    std::shared_ptr<grpc::Channel> Channel(bool withCertificate)
    {
        return Brix::Testing::LoopbackChannel(m_server.GetSelectedPort(), withCertificate,
                                              withCertificate ? 1 : 2);
    }

    void TearDown() override
    {
        // The server stops first so that no call is still using the modules, and the directory
        // goes last because uploads write into it. In the server-stop test this is the second
        // Stop.
        m_server.Stop();
        m_endpoint->Stop(true);
        m_responder->Stop(true);
        fs::remove_all(m_directory);
    }

    fs::path m_directory;
    std::shared_ptr<CUploadPathConfiguration> m_configuration = std::make_shared<CUploadPathConfiguration>();
    Brix::Testing::TestResources m_resources;
    std::shared_ptr<Brix::Testing::CEndpointModule> m_endpoint;
    std::shared_ptr<Brix::Testing::CResponderModule> m_responder;
    // Declared after the modules and therefore destroyed before them.
    Brix::NetworkGrpc::Server::GrpcServer m_server{"VanillaGrpcServer"};
    std::shared_ptr<grpc::Channel> m_agent;
    std::shared_ptr<grpc::Channel> m_anonymous;
};

TEST_F(UploadTest, StoresTheFileUnderItsHashWithItsMetadataDocument)
{
    // The announced 15 bytes are 10 + 0 + 5. The empty chunk in the middle must neither end the
    // upload nor count as an error.
    const auto outcome = RunUpload(m_agent, Start("device", kHash, 15), {"0123456789", "", "abcde"});
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.error_message();
    ASSERT_EQ(outcome.responses.size(), 2u);
    ASSERT_TRUE(outcome.responses[0].has_start_reply_ready());
    EXPECT_EQ(outcome.responses[0].start_reply_ready().start_offset(), 0);
    // 524288 bytes are 512 KiB.
    EXPECT_EQ(outcome.responses[0].start_reply_ready().chunk_size_hint(), 524288);
    const auto stored = (m_directory / "01ab.zip").string();
    ASSERT_TRUE(outcome.responses[1].has_write_done_reply());
    EXPECT_EQ(outcome.responses[1].write_done_reply().status(), DoneStatus::STATUS_OK);
    EXPECT_EQ(outcome.responses[1].write_done_reply().uploaded_file_path(), stored);
    EXPECT_EQ(ReadFile(stored), "0123456789abcde");
    // The values come from the metadata of the start message, not from the hash that names the
    // file. The comparison also fixes the layout: four spaces of indentation and no newline at the
    // end.
    EXPECT_EQ(ReadFile(m_directory / "01ab.json"),
              "{\n    \"sha1\": \"0aff\",\n    \"sha256\": \"123456\"\n}");
    // The exact listing also proves that no temporary file is left behind.
    EXPECT_EQ(FilesIn(m_directory), (std::vector<std::string>{"01ab.json", "01ab.zip"}));
}

TEST_F(UploadTest, EveryFailureEndsWithOneWriteDoneReplyAndItsStatus)
{
    // Never created. The expected message shows this path with a slash at its end, although it is
    // set without one.
    const auto missing = (m_directory / "missing").string();
    const struct
    {
        std::string name;
        bool agent;
        std::optional<FileStore::UploadRequest> first;
        std::vector<std::string> chunks;
        std::string uploadPath;
        grpc::StatusCode code;
        std::string message;
        // Whether a ready reply precedes the write-done reply. It means that the token was
        // accepted, not that the file could be created: a missing hash, missing metadata or a bad
        // directory still fails after it.
        bool ready;
        // Token checks expected on the bus; 0 shows that the upload was refused before anyone was
        // asked about the token.
        std::size_t busRequests;
    } cases[] = {
        {"chunk first",
         true,
         Chunk("data"),
         {},
         m_directory.string(),
         grpc::StatusCode::INVALID_ARGUMENT,
         "Failed to process upload message: First message doesn't contain start data",
         false,
         0},
        {"half-closed before the start",
         true,
         std::nullopt,
         {},
         m_directory.string(),
         grpc::StatusCode::INVALID_ARGUMENT,
         "Failed to process upload message: First message doesn't contain start data",
         false,
         0},
        {"no certificate",
         false,
         Start("device", kHash, 0),
         {},
         m_directory.string(),
         grpc::StatusCode::UNAUTHENTICATED,
         "Certificate validation failed",
         false,
         0},
        {"no token",
         true,
         Start("", kHash, 0),
         {},
         m_directory.string(),
         grpc::StatusCode::UNAUTHENTICATED,
         "Authentication failed: Session token is required for file upload",
         false,
         0},
        {"rejected token",
         true,
         Start("expired", kHash, 0),
         {},
         m_directory.string(),
         grpc::StatusCode::UNAUTHENTICATED,
         "Authentication failed: Invalid or expired session token",
         false,
         1},
        {"revoked token",
         true,
         Start("revoked", kHash, 0),
         {},
         m_directory.string(),
         grpc::StatusCode::UNAUTHENTICATED,
         "Authentication failed: Invalid or expired session token",
         false,
         1},
        {"staff-user token",
         true,
         Start("staff", kHash, 0),
         {},
         m_directory.string(),
         grpc::StatusCode::UNAUTHENTICATED,
         "Authentication failed: Invalid entity type - device token required",
         false,
         1},
        {"server error",
         true,
         Start("server error", kHash, 0),
         {},
         m_directory.string(),
         grpc::StatusCode::UNAUTHENTICATED,
         "Authentication failed: Server error during validation - store unreachable",
         false,
         1},
        {"error response without exception",
         true,
         Start("no exception", kHash, 0),
         {},
         m_directory.string(),
         grpc::StatusCode::UNAUTHENTICATED,
         "Authentication failed: Authentication error: Exception object doesn't exist",
         false,
         1},
        {"no hash",
         true,
         Start("device", "", 0),
         {},
         m_directory.string(),
         grpc::StatusCode::INTERNAL,
         "Post-authentication processing failed: Missing or invalid SHA256 used as a base for generic file "
         "name",
         true,
         1},
        {"no metadata",
         true,
         Start("device", kHash, 0, false),
         {},
         m_directory.string(),
         grpc::StatusCode::INTERNAL,
         "Post-authentication processing failed: Missing metadata with required SHA256 hash",
         true,
         1},
        {"empty directory setting",
         true,
         Start("device", kHash, 0),
         {},
         "",
         grpc::StatusCode::INTERNAL,
         "Post-authentication processing failed: Failed to create upload file: Upload directory path is "
         "empty",
         true,
         1},
        {"missing directory",
         true,
         Start("device", kHash, 0),
         {},
         missing,
         grpc::StatusCode::INTERNAL,
         "Post-authentication processing failed: Failed to create upload file: Upload directory does not "
         "exist: " +
             missing + "/",
         true,
         1},
        {"broken off",
         true,
         Start("device", kHash, 20),
         {"0123456789", "abcde"},
         m_directory.string(),
         grpc::StatusCode::INVALID_ARGUMENT,
         "Failed to process upload message: File size mismatch: received 15 bytes, expected 20 bytes",
         true,
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_configuration->SetPath(c.uploadPath);
        // The responder's count keeps growing over the cases, so each case compares the
        // difference.
        const auto before = m_responder->ReceivedCount();
        const auto outcome = RunUpload(c.agent ? m_agent : m_anonymous, c.first, c.chunks);
        EXPECT_EQ(outcome.status.error_code(), c.code);
        EXPECT_EQ(outcome.status.error_message(), c.message);
        // Must be a fatal check, since front() and back() below need at least one reply. A failure
        // ends the whole test, including the remaining cases.
        ASSERT_EQ(outcome.responses.size(), c.ready ? 2u : 1u);
        EXPECT_EQ(outcome.responses.front().has_start_reply_ready(), c.ready);
        ASSERT_TRUE(outcome.responses.back().has_write_done_reply());
        EXPECT_EQ(outcome.responses.back().write_done_reply().status(), DoneStatus::STATUS_UNKNOWN);
        EXPECT_EQ(outcome.responses.back().write_done_reply().uploaded_file_path(), "");
        EXPECT_EQ(m_responder->ReceivedCount() - before, c.busRequests);
        // Looks as soon as the status has arrived, without waiting, so a partial file must be gone
        // by then. "broken off" is the case that has already sent data: 15 of 20 bytes.
        EXPECT_TRUE(FilesIn(m_directory).empty());
    }
}

TEST_F(UploadTest, AStoredFileIsKeptAndTheNewDataDiscarded)
{
    {
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the upload starts.
        std::ofstream(m_directory / "01ab.zip") << "first upload";
        std::ofstream(m_directory / "01ab.json") << "first metadata";
    }
    // Announces 0 bytes but sends 10. As the file is already stored, the upload is still expected
    // to succeed, without a size mismatch.
    const auto outcome = RunUpload(m_agent, Start("device", kHash, 0), {"other data"});
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.error_message();
    ASSERT_EQ(outcome.responses.size(), 2u);
    EXPECT_EQ(outcome.responses[1].write_done_reply().status(), DoneStatus::STATUS_OK);
    // The client gets the path of the existing file, just as if its own data had been stored.
    EXPECT_EQ(outcome.responses[1].write_done_reply().uploaded_file_path(),
              (m_directory / "01ab.zip").string());
    EXPECT_EQ(ReadFile(m_directory / "01ab.zip"), "first upload");
    EXPECT_EQ(ReadFile(m_directory / "01ab.json"), "first metadata");
    EXPECT_EQ(FilesIn(m_directory), (std::vector<std::string>{"01ab.json", "01ab.zip"}));
}

TEST_F(UploadTest, TwoUploadsOfOneFileAtOnceNeverMixTheirData)
{
    // Equal lengths and different letters: any mixture of the two uploads would differ from both
    // strings, even with the right size.
    const std::string dataA(100000, 'a');
    const std::string dataB(100000, 'b');
    // Both half-close only once each has a temporary file of its own; the
    // first to see both may store its file before the other one looks.
    std::atomic<bool> seen{false};
    // On a timeout the assertion leaves only this lambda; RunUpload then goes on to the
    // half-close, so the threads can still be joined.
    const auto bothWriting = [&]
    {
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                // The second upload's temporary file has a number in its name. Once set, `seen`
                // stays true: if one upload finishes and its temporary file vanishes, the other's
                // next poll still succeeds.
                if (!seen && fs::exists(m_directory / "01ab.tmp") && fs::exists(m_directory / "01ab.1.tmp"))
                    seen = true;
                return seen.load();
            }));
    };
    Outcome a;
    Outcome b;
    // Each thread fills its own Outcome, which is read only after the join, so no lock is needed.
    std::thread first([&] { a = RunUpload(m_agent, Start("device", kHash, 100000), {dataA}, bothWriting); });
    std::thread second(
        [&] { b = RunUpload(Channel(true), Start("device", kHash, 100000), {dataB}, bothWriting); });
    first.join();
    second.join();
    for (const auto* outcome : {&a, &b})
    {
        ASSERT_TRUE(outcome->status.ok()) << outcome->status.error_message();
        EXPECT_EQ(outcome->responses.back().write_done_reply().status(), DoneStatus::STATUS_OK);
        EXPECT_EQ(outcome->responses.back().write_done_reply().uploaded_file_path(),
                  (m_directory / "01ab.zip").string());
    }
    const auto stored = ReadFile(m_directory / "01ab.zip");
    // Which upload wins is left to timing; the stored file just has to be one of them in full.
    EXPECT_TRUE(stored == dataA || stored == dataB);
    EXPECT_EQ(FilesIn(m_directory), (std::vector<std::string>{"01ab.json", "01ab.zip"}));
}

TEST_F(UploadTest, AServerStopWhileTheTokenIsCheckedEndsTheCallWithoutACrash)
{
    std::optional<Outcome> outcome;
    std::thread agent([&] { outcome = RunUpload(m_agent, Start("hold", kHash, 0), {"data"}); });
    // Waits until the request has reached the responder, so the stop really falls into the pending
    // token check.
    ASSERT_TRUE(WaitUntil([&] { return m_responder->ReceivedCount() == 1; }));
    m_server.Stop();
    // The outcome is written by the agent thread and may be read only after this join.
    agent.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->status.ok());
    // The answer that comes after the upload is gone reaches nothing.
    const auto held = m_responder->received.front();
    auto response = std::make_shared<Message::Authentication::CGetSessionTokenEntityResponse>();
    response->SetRequestId(dynamic_cast<const Message::CRequest&>(*held).GetRequestId());
    // Success is the telling answer here: if it still reached the upload, it would let it go on to
    // create a file.
    response->GetResponse().set_result_type(Authentication::SUCCESS);
    m_responder->SendMessage(response);
    // The answer travels over the bus on other threads, so the test polls until the lister has
    // nothing pending before it looks at the directory.
    EXPECT_TRUE(WaitUntil([&] { return m_endpoint->lister->PendingCount() == 0; }));
    EXPECT_TRUE(FilesIn(m_directory).empty());
}

}  // namespace

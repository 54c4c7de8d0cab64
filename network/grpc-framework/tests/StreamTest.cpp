// Bidirectional streams of the framework over real TLS on the loopback
// interface: reads one by one, a write after each, the three ways to
// finish, a stop while a stream is open, and the broken contracts that end
// the process.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Services/FileStore/file_store.grpc.pb.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "network/grpc-framework/ServerBuilder.h"
#include "network/grpc-framework/tests/TestTls.h"

namespace
{

namespace Grpc = Brix::Microservices::Grpc;
namespace FileStore = Brix::Common::Microservices::FileStore;
using Brix::Testing::ReadCertificateFile;
using ReaderWriter =
    std::shared_ptr<Grpc::IServerStreamReaderWriter<FileStore::UploadRequest, FileStore::UploadResponse,
                                                    Grpc::CGrpcException>>;

// AddBidiStreamMethod selects the gRPC method by the RequestUpload member pointer and, unlike
// AddUnaryMethod, does not look this name up itself.
constexpr char kUpload[] = "Upload";
using UploadMethod = Grpc::BidiStreamMethod<kUpload, FileStore::UploadRequest, FileStore::UploadResponse>;

// The first three are regular endings, chosen when the client stops sending. Hold and Drop act
// earlier: Hold in OnWriteReady, which then starts no Read, and Drop in the handler, which
// installs no consumer. ReadAfterFinish and Drop break the stream's contract.
enum class Ending
{
    Ok,
    WithResponse,
    WithError,
    Hold,
    ReadAfterFinish,
    Drop
};

// What the streams of a test share with it.
struct StreamState
{
    // Atomic because the test thread sets it while the worker may read it. The received chunks and
    // the held stream are guarded by the mutex instead.
    std::atomic<Ending> ending{Ending::Ok};
    std::mutex mutex;
    std::vector<std::string> received;
    ReaderWriter held;
    std::atomic<int> writeReadyCalls{0};
};

// Reads a message, answers it with its position, reads the next; ends as
// the test says once the client stops sending.
class CUploadStream : public Grpc::IServerStreamConsumerProducer<FileStore::UploadRequest>
{
public:
    // The stream owns this object once it is installed, and this object holds a reference to the
    // stream, so its operations can be called from the callbacks. The state is kept by reference
    // and must outlive the stream.
    CUploadStream(ReaderWriter stream, StreamState& state) : m_stream(std::move(stream)), m_state(state) {}

    // Stores a copy of the data, since the request is valid only during the call. It starts no
    // Read: the next one comes from OnWriteReady after this Write, so at most one of each is
    // outstanding.
    void OnRead(const FileStore::UploadRequest& request) override
    {
        std::size_t count;
        {
            std::lock_guard lock(m_state.mutex);
            m_state.received.push_back(request.chunk().data());
            // Taken after the chunk is added, so the first reply carries 1 and the third 3. The
            // lock is released before Write is called.
            count = m_state.received.size();
        }
        FileStore::UploadResponse reply;
        reply.mutable_start_reply_ready()->set_start_offset(static_cast<std::int32_t>(count));
        m_stream->Write(reply);
    }

    // The last Read has ended when this is called, so Finish is allowed here.
    void OnReadsDone() override
    {
        switch (m_state.ending.load())
        {
            case Ending::Ok:
                m_stream->Finish();
                break;
            case Ending::WithResponse:
            {
                FileStore::UploadResponse last;
                last.mutable_write_done_reply()->set_status(
                    FileStore::UploadResponse::WriteDoneReply::STATUS_OK);
                // The response converts to a CResult, so this calls the overload that sends one
                // last message and then ends with OK; the error case below passes an exception to
                // the same overload.
                m_stream->Finish(last);
                break;
            }
            case Ending::WithError:
                m_stream->Finish(Grpc::CGrpcException(grpc::StatusCode::INVALID_ARGUMENT, "bad upload"));
                break;
            case Ending::ReadAfterFinish:
                m_stream->Finish();
                m_stream->Read();
                break;
            default:
                break;
        }
    }

    // The first call comes from SetConsumerProducer, before anything was written, and starts the
    // first Read. After that each completed Write leads here and to the next Read, which keeps the
    // exchange going until OnReadsDone.
    void OnWriteReady() override
    {
        ++m_state.writeReadyCalls;
        if (m_state.ending == Ending::Hold)
        {
            std::lock_guard lock(m_state.mutex);
            // Keeps a reference for the test and returns without a Read, so the stream stays open
            // after the handler has returned.
            m_state.held = m_stream;
            return;
        }
        m_stream->Read();
    }

private:
    ReaderWriter m_stream;
    StreamState& m_state;
};

class CFileStoreHandler
{
public:
    explicit CFileStoreHandler(StreamState& state) : m_state(state) {}
    void Upload(Grpc::Internal::ServerContext&, ReaderWriter&& stream)
    {
        if (m_state.ending == Ending::Drop)
            return;
        // The stream is copied into the consumer and not moved, because the next line still needs
        // it to install that consumer.
        auto consumer = std::make_unique<CUploadStream>(stream, m_state);
        stream->SetConsumerProducer(std::move(consumer));
    }

private:
    StreamState& m_state;
};

class CFileStoreService : public Grpc::Service
{
public:
    // Keeps a reference to a handler it does not own, so the handler must outlive the service. The
    // fixture declares the state, the handler, the service and the server in this order, and they
    // are destroyed in reverse.
    explicit CFileStoreService(CFileStoreHandler& handler)
    {
        AddBidiStreamMethod<UploadMethod>(m_service, &FileStore::FileStore::AsyncService::RequestUpload,
                                          handler, &CFileStoreHandler::Upload);
    }
    grpc::Service* GetGrpcService() override { return &m_service; }

private:
    FileStore::FileStore::AsyncService m_service;
};

struct ClientOutcome
{
    std::vector<FileStore::UploadResponse> replies;
    grpc::Status status;
};

class StreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Grpc::ServerBuilder builder;
        Brix::Testing::AddTestTlsPort(builder, &m_port);
        // One worker and one handler, so consecutive streams can be served only if the handler is
        // armed again after each call.
        builder.SetNumOfWorkerThreads(1).SetNumOfHandlerPerCompletionQueue(1).RegisterService(&m_service);
        m_server = builder.BuildAndStart();
        ASSERT_NE(m_server, nullptr);
        m_channel = Brix::Testing::TestTlsChannel(m_port);
    }
    void TearDown() override
    {
        if (m_server)
            m_server->Shutdown();
    }

    // Sends the chunks, reading each reply before the next chunk, then
    // half-closes and reads to the end.
    ClientOutcome Upload(const std::vector<std::string>& chunks)
    {
        ClientOutcome outcome;
        grpc::ClientContext context;
        context.set_wait_for_ready(true);
        context.AddMetadata("brix-request-id", "77");
        // Bounds the whole call: if the server stops replying, the blocking reads end after 20
        // seconds and the test fails with a status instead of hanging.
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        auto stub = FileStore::FileStore::NewStub(m_channel);
        auto stream = stub->Upload(&context);
        FileStore::UploadResponse reply;
        for (const auto& chunk : chunks)
        {
            FileStore::UploadRequest request;
            request.mutable_chunk()->set_data(chunk);
            // A false from either means the call has ended; the loop stops and Finish below tells
            // why.
            if (!stream->Write(request) || !stream->Read(&reply))
                break;
            outcome.replies.push_back(reply);
        }
        stream->WritesDone();
        // Collects what the server sends after the half-close, such as the final response of
        // WithResponse. Finish comes after the last message has been read.
        while (stream->Read(&reply))
            outcome.replies.push_back(reply);
        outcome.status = stream->Finish();
        return outcome;
    }

    // Declared first, so the log capture exists before the server starts and is destroyed after
    // it.
    Brix::Testing::CLogCapture m_log;
    StreamState m_state;
    CFileStoreHandler m_handler{m_state};
    CFileStoreService m_service{m_handler};
    std::unique_ptr<Grpc::Server> m_server;
    std::shared_ptr<grpc::Channel> m_channel;
    int m_port = 0;
};

TEST_F(StreamTest, MessagesAreReadInOrderAndEveryEndingReachesTheClient)
{
    const struct
    {
        Ending ending;
        grpc::StatusCode code;
        std::string message;
        bool finalReply;
    } cases[] = {
        {Ending::Ok, grpc::StatusCode::OK, "", false},
        {Ending::WithResponse, grpc::StatusCode::OK, "", true},
        {Ending::WithError, grpc::StatusCode::INVALID_ARGUMENT, "bad upload", false},
    };
    // One handler serves one call after another.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.ending));
        m_state.ending = c.ending;
        {
            std::lock_guard lock(m_state.mutex);
            // The replies carry the size of this vector, so without clearing it the second stream
            // would be answered with 4, 5 and 6 instead of 1, 2 and 3.
            m_state.received.clear();
        }
        const auto outcome = Upload({"one", "two", "three"});
        EXPECT_EQ(outcome.status.error_code(), c.code);
        EXPECT_EQ(outcome.status.error_message(), c.message);
        ASSERT_EQ(outcome.replies.size(), c.finalReply ? 4u : 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(outcome.replies[i].start_reply_ready().start_offset(), i + 1);
        }
        if (c.finalReply)
        {
            EXPECT_TRUE(outcome.replies[3].has_write_done_reply());
        }
        std::lock_guard lock(m_state.mutex);
        EXPECT_EQ(m_state.received, (std::vector<std::string>{"one", "two", "three"}));
    }
    EXPECT_TRUE(m_log.Contains("Client send write done."));
    EXPECT_TRUE(m_log.Contains("RPC finished with status OK."));
    // 3 is the numeric value of INVALID_ARGUMENT, the status that the WithError ending passes to
    // Finish.
    EXPECT_TRUE(m_log.Contains("{ Status: 3; Error text: bad upload }. metadata = {"));
}

TEST_F(StreamTest, AHalfCloseAtOnceEndsWithOk)
{
    const auto outcome = Upload({});
    EXPECT_TRUE(outcome.status.ok()) << outcome.status.error_message();
    EXPECT_TRUE(outcome.replies.empty());
    // Once from SetConsumerProducer, never after a read alone.
    EXPECT_EQ(m_state.writeReadyCalls.load(), 1);
}

TEST_F(StreamTest, AStreamOfAStoppedServerRefusesEveryOperation)
{
    m_state.ending = Ending::Hold;
    std::thread client(
        [&]
        {
            grpc::ClientContext context;
            auto stub = FileStore::FileStore::NewStub(m_channel);
            auto stream = stub->Upload(&context);
            // The client stops sending, but the held stream never reads, so the server does not
            // react to it. The loop below blocks until Shutdown ends the call.
            stream->WritesDone();
            FileStore::UploadResponse reply;
            while (stream->Read(&reply))
            {
            }
            stream->Finish();
        });
    ASSERT_TRUE(Brix::Testing::WaitUntil(
        [&]
        {
            std::lock_guard lock(m_state.mutex);
            return m_state.held != nullptr;
        }));
    m_server->Shutdown();
    client.join();
    ReaderWriter held;
    {
        std::lock_guard lock(m_state.mutex);
        // Moved out under the lock so that the operations below run on a local reference without
        // holding the mutex.
        held = std::move(m_state.held);
    }
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"ServerStreamReaderWriterController::Write: Request was cancelled due to server shutdown.",
         [&] { held->Write(FileStore::UploadResponse()); }},
        {"ServerStreamReaderWriterController::Read: Request was cancelled due to server shutdown.",
         [&] { held->Read(); }},
        {"ServerStreamReaderWriterController::Finish: Request was cancelled due to server shutdown.",
         [&] { held->Finish(); }},
    };
    // All three run on the same stream, so a refused operation must leave the next one refused in
    // the same way, with its own name in the text.
    for (const auto& [text, operation] : operations)
    {
        SCOPED_TRACE(text);
        try
        {
            operation();
            ADD_FAILURE() << "no exception";
        }
        catch (const Grpc::CShutdownException& error)
        {
            EXPECT_STREQ(error.what(), text);
            EXPECT_EQ(error.GetStatus().error_code(), grpc::StatusCode::CANCELLED);
        }
    }
    // Dropping the stream of a stopped server is silent.
    held.reset();
}

using StreamDeathTest = StreamTest;

// The fixture's SetUp has already started a server in the parent, so its threads exist before the
// death statement; the "threadsafe" style gives the child a fresh process with a server of its
// own.
TEST_F(StreamDeathTest, BrokenContractsEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<Ending, const char*> cases[] = {
        {Ending::ReadAfterFinish,
         "ServerStreamReaderWriterController::Read: Finish has to be last operation."},
        {Ending::Drop, "ServerStreamReaderWriter: RPC handler leak detected. Finish hasn't been called."},
    };
    for (const auto& [ending, text] : cases)
    {
        SCOPED_TRACE(text);
        EXPECT_DEATH(
            {
                m_state.ending = ending;
                Upload({});
                // The end comes on the worker thread, possibly after the
                // client has its answer: wait for it.
                Brix::Testing::WaitUntil([] { return false; }, std::chrono::seconds(60));
            },
            text);
    }
}

}  // namespace

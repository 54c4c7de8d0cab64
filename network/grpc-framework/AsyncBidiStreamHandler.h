#pragma once

#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_stream.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "infrastructure/logging/ScopedLogContext.h"
#include "network/grpc-framework/CallMetadata.h"
#include "network/grpc-framework/FrameworkLog.h"
#include "network/grpc-framework/GrpcException.h"
#include "network/grpc-framework/RpcContext.h"
#include "network/grpc-framework/ServerStream.h"

namespace Brix::Microservices::Grpc::Internal
{

/// The status a client gets from a stream that its service code dropped
/// without finishing it.
inline const grpc::Status& FinishNotCalledStatus()
{
    static const grpc::Status status(
        grpc::StatusCode::CANCELLED,
        "RPC cancelled due to serious bug in server. Finish has to be called explicitly on server.");
    return status;
}

/// The state of one stream call: the installed consumer-producer, a read
/// lock and a write lock (always taken in that order), and whether the
/// stream is still active (its handler serves it) and open (not finished).
/// The handler's operations it starts come in as functions.
template <class Request, class Response>
class ServerStreamReaderWriterController
    : public std::enable_shared_from_this<ServerStreamReaderWriterController<Request, Response>>
{
public:
    using ConsumerProducer = IServerStreamConsumerProducer<Request>;
    using Result = CResult<Response, CGrpcException>;
    struct Operations
    {
        std::function<void()> startRead;
        std::function<void(const Response&, void*)> startWrite;
        /// Null for a finish without result.
        std::function<void(const Result*)> finish;
    };

    ServerStreamReaderWriterController(Operations operations, Logging::PrebuildContext logContext)
        : m_operations(std::move(operations)), m_writerContext(std::make_unique<WriterContext>(*this))
    {
        m_writerContext->logContext = std::move(logContext);
    }

    ~ServerStreamReaderWriterController()
    {
        if (m_active && m_open)
        {
            GetGrpcLogger()->error(
                "ServerStreamWriterController::~ServerStreamWriterController: RPC handler leak detected. "
                "Finish "
                "hasn't be called.");
            try
            {
                Finish(Result(CGrpcException(FinishNotCalledStatus())));
            }
            catch (const std::exception& error)
            {
                FailFatally(std::string("ServerStreamWriterController::~ServerStreamWriterController: Finish "
                                        "failed: ") +
                            error.what());
            }
        }
    }

    ConsumerProducer* GetConsumerProducer() { return m_consumerProducer.get(); }

    /// The handler moved on: later operations throw CShutdownException. The
    /// consumer-producer goes now, breaking its cycle through the
    /// reader-writer it usually holds. When the server stops, the completion
    /// of a write still outstanding never comes and its hold is let go too.
    void Deactivate(bool serverStopping)
    {
        std::unique_ptr<ConsumerProducer> consumerProducer;
        std::shared_ptr<ServerStreamReaderWriterController> pendingWrite;
        {
            std::lock_guard readLock(m_readMutex);
            std::lock_guard writeLock(m_writeMutex);
            m_active = false;
            consumerProducer = std::move(m_consumerProducer);
            if (serverStopping)
                pendingWrite = std::move(m_writerContext->keepAlive);
        }
    }

    void SetConsumerProducer(std::unique_ptr<ConsumerProducer> consumerProducer)
    {
        if (!consumerProducer)
            FailFatally("ServerStreamWriter::SetProducer: Argument has to be non-null.");
        ConsumerProducer* installed = nullptr;
        {
            std::lock_guard readLock(m_readMutex);
            CheckUsable("SetConsumerProducer");
            m_consumerProducer = std::move(consumerProducer);
            installed = m_consumerProducer.get();
        }
        installed->OnWriteReady();
    }

    void Read()
    {
        std::lock_guard readLock(m_readMutex);
        CheckUsable("Read");
        m_operations.startRead();
    }

    void Write(const Response& response)
    {
        std::lock_guard writeLock(m_writeMutex);
        CheckUsable("Write");
        // The controller stays alive until the write has completed, so the
        // completion never reaches a freed tag.
        m_writerContext->keepAlive = this->shared_from_this();
        m_operations.startWrite(response, m_writerContext.get());
    }

    void Finish() { FinishWith(nullptr); }
    void Finish(const Result& result) { FinishWith(&result); }

    /// Under both locks: (active, open).
    std::pair<bool, bool> Flags()
    {
        std::lock_guard readLock(m_readMutex);
        std::lock_guard writeLock(m_writeMutex);
        return {m_active, m_open};
    }

private:
    // The completion tag of every write of the stream.
    struct WriterContext : public RpcContext
    {
        explicit WriterContext(ServerStreamReaderWriterController& owner) : controller(owner) {}
        bool Proceed(bool ok) override
        {
            auto keep = std::move(keepAlive);
            if (ok)
            {
                Brix::Common::TraceLog::CScopedLogContext scope(logContext);
                if (auto* consumerProducer = controller.GetConsumerProducer())
                    consumerProducer->OnWriteReady();
            }
            // True also for a failed write: the worker's Rearm would do
            // nothing, and `keep` may have been the last owner of this tag.
            return true;
        }
        void Rearm() override {}
        void Shutdown() override {}

        ServerStreamReaderWriterController& controller;
        Logging::PrebuildContext logContext;
        std::shared_ptr<ServerStreamReaderWriterController> keepAlive;
    };

    // Under a lock: the misuse contracts and the shutdown refusal.
    void CheckUsable(const char* operation)
    {
        if (!m_open)
            FailFatally(std::string("ServerStreamReaderWriterController::") + operation +
                        ": Finish has to be last operation.");
        if (!m_active)
            throw CShutdownException(std::string("ServerStreamReaderWriterController::") + operation +
                                     ": Request was cancelled due to server shutdown.");
    }

    void FinishWith(const Result* result)
    {
        std::lock_guard readLock(m_readMutex);
        std::lock_guard writeLock(m_writeMutex);
        if (!m_active)
            throw CShutdownException(
                "ServerStreamReaderWriterController::Finish: Request was cancelled due to server shutdown.");
        m_open = false;
        m_operations.finish(result);
    }

    Operations m_operations;
    std::unique_ptr<WriterContext> m_writerContext;
    std::unique_ptr<ConsumerProducer> m_consumerProducer;
    std::mutex m_readMutex;
    std::mutex m_writeMutex;
    bool m_active = true;
    bool m_open = true;
};

/// The handle that service code gets for one stream call.
template <class Request, class Response>
class ServerStreamReaderWriter : public IServerStreamReaderWriter<Request, Response, CGrpcException>
{
public:
    using Controller = ServerStreamReaderWriterController<Request, Response>;

    explicit ServerStreamReaderWriter(std::shared_ptr<Controller> controller)
        : m_controller(std::move(controller))
    {
    }
    ~ServerStreamReaderWriter() override
    {
        const auto [active, open] = m_controller->Flags();
        if (active && open)
            FailFatally("ServerStreamReaderWriter: RPC handler leak detected. Finish hasn't been called.");
    }

    void SetConsumerProducer(
        std::unique_ptr<IServerStreamConsumerProducer<Request>> consumerProducer) override
    {
        m_controller->SetConsumerProducer(std::move(consumerProducer));
    }
    void Read() override { m_controller->Read(); }
    void Write(const Response& response) override { m_controller->Write(response); }
    void Finish() override { m_controller->Finish(); }
    void Finish(const CResult<Response, CGrpcException>& result) override { m_controller->Finish(result); }

private:
    std::shared_ptr<Controller> m_controller;
};

/// A long-lived handler of one bidirectional-stream method on one
/// completion queue: it waits for a call, hands a reader-writer to the
/// handle function and runs the stream's reads and finish; writes complete
/// on the stream's own tag. It is armed again when the finish event arrives.
/// Every step runs inside the call's log context.
template <class Method, class RequestFunction, class HandleFunction>
class AsyncBidiStreamHandler final : public RpcContext
{
public:
    using Request = typename Method::Request;
    using Response = typename Method::Response;
    using Controller = ServerStreamReaderWriterController<Request, Response>;
    using Writer = grpc::ServerAsyncReaderWriter<Response, Request>;

    AsyncBidiStreamHandler(const RequestFunction& request, HandleFunction handle,
                           grpc::CompletionQueue* callQueue, grpc::ServerCompletionQueue* serverQueue,
                           const CallHook&)
        : m_request(request), m_handle(handle), m_callQueue(callQueue), m_serverQueue(serverQueue)
    {
        Arm();
    }

    ~AsyncBidiStreamHandler() override { m_controller.reset(); }

    bool Proceed(bool ok) override
    {
        Brix::Common::TraceLog::CScopedLogContext scope(
            Logging::MakePrebuildContext(Method::Name, *m_context));
        switch (m_step)
        {
            case Step::Arrival:
                if (!ok)
                    return false;
                m_step = Step::Finished;
                try
                {
                    Handle();
                }
                catch (...)
                {
                    FailFatally("BaseRpcHandler::Handle throws unexpected exception.");
                }
                return true;
            case Step::Read:
            {
                auto* consumerProducer = m_controller ? m_controller->GetConsumerProducer() : nullptr;
                if (consumerProducer == nullptr)
                    return true;
                if (ok)
                    consumerProducer->OnRead(*m_message);
                else
                {
                    GetGrpcLogger()->debug("Client send write done.");
                    consumerProducer->OnReadsDone();
                }
                return true;
            }
            case Step::Finished:
                break;
        }
        return false;
    }

    void Rearm() override
    {
        DropController(false);
        m_writer.reset();
        m_context.reset();
        Arm();
    }

    void Shutdown() override { DropController(true); }

private:
    enum class Step
    {
        Arrival,
        Read,
        Finished
    };

    void Arm()
    {
        m_message = std::make_unique<Request>();
        m_step = Step::Arrival;
        m_context.emplace();
        m_writer.emplace(&*m_context);
        m_request(&*m_context, &*m_writer, m_callQueue, m_serverQueue, this);
    }

    void DropController(bool serverStopping)
    {
        if (m_controller)
        {
            m_controller->Deactivate(serverStopping);
            m_controller.reset();
        }
        m_message = std::make_unique<Request>();
    }

    void Handle()
    {
        typename Controller::Operations operations;
        operations.startRead = [this]
        {
            m_step = Step::Read;
            m_writer->Read(m_message.get(), this);
        };
        operations.startWrite = [this](const Response& response, void* tag)
        { m_writer->Write(response, tag); };
        operations.finish = [this](const typename Controller::Result* result)
        {
            m_step = Step::Finished;
            if (result == nullptr)
            {
                GetGrpcLogger()->debug("RPC finished with status OK.");
                m_writer->Finish(grpc::Status::OK, this);
            }
            else if (result->IsSuccess())
            {
                GetGrpcLogger()->debug("{}", ClientMetadata{*m_context});
                m_writer->WriteAndFinish(result->GetResponse(), grpc::WriteOptions(), grpc::Status::OK, this);
            }
            else
            {
                GetGrpcLogger()->error("{}. metadata = {}", result->GetError(), ClientMetadata{*m_context});
                m_writer->Finish(result->GetError().GetStatus(), this);
            }
        };
        m_controller = std::make_shared<Controller>(std::move(operations),
                                                    Logging::MakePrebuildContext(Method::Name, *m_context));
        auto readerWriter = std::make_shared<ServerStreamReaderWriter<Request, Response>>(m_controller);
        m_handle(*m_context, std::move(readerWriter));
    }

    const RequestFunction& m_request;
    HandleFunction m_handle;
    grpc::CompletionQueue* m_callQueue;
    grpc::ServerCompletionQueue* m_serverQueue;
    Step m_step = Step::Arrival;
    std::optional<ServerContext> m_context;
    std::optional<Writer> m_writer;
    std::unique_ptr<Request> m_message;
    std::shared_ptr<Controller> m_controller;
};

}  // namespace Brix::Microservices::Grpc::Internal

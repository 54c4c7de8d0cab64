#pragma once

#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_unary_call.h>
#include <grpcpp/support/byte_buffer.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "infrastructure/logging/ScopedLogContext.h"
#include "network/grpc-framework/CallMetadata.h"
#include "network/grpc-framework/FrameworkLog.h"
#include "network/grpc-framework/GrpcException.h"
#include "network/grpc-framework/Result.h"
#include "network/grpc-framework/RpcContext.h"

namespace Brix::Microservices::Grpc::Internal
{

/// The status text of a call whose request body does not parse.
inline constexpr const char* kUnparsedBodyText = "Unable to parse request";

/// A long-lived handler of one unary method on one completion queue: it waits
/// for a call, parses its body into a new request message (a body that does
/// not parse is answered INVALID_ARGUMENT), hands the request to the handle
/// function, writes the result that the result callback delivers (at once or
/// later, from any thread) and is armed again when the finish event arrives. Its address is the tag of
/// all its queue operations; all its events run on its worker's thread. The
/// handle function and the writing of the result run inside the call's log
/// context (method, source, request id).
template <class Method, class RequestFunction, class HandleFunction>
class AsyncUnaryRpcHandler final : public RpcContext
{
public:
    using Request = typename Method::Request;
    using Response = typename Method::Response;
    using Result = CResult<Response, CGrpcException>;

    AsyncUnaryRpcHandler(const RequestFunction& request, HandleFunction handle,
                         grpc::CompletionQueue* callQueue, grpc::ServerCompletionQueue* serverQueue,
                         const CallHook& hook)
        : m_request(request),
          m_handle(handle),
          m_callQueue(callQueue),
          m_serverQueue(serverQueue),
          m_hook(hook),
          m_weak(std::make_shared<WeakReference>(this))
    {
        Rearm();
    }

    ~AsyncUnaryRpcHandler() override { Detach(); }

    bool Proceed(bool ok) override
    {
        if (m_step == Step::Finished)
            return false;
        if (!ok)
            return false;
        m_step = Step::Finished;
        try
        {
            const auto pairs = Logging::MakePrebuildContext(Method::Name, *m_context);
            Brix::Common::TraceLog::CScopedLogContext scope(pairs);
            if (ParseBody())
                Handle(pairs);
        }
        catch (...)
        {
            FailFatally("BaseRpcHandler::Handle throws unexpected exception.");
        }
        return true;
    }

    void Rearm() override
    {
        m_step = Step::Arrival;
        m_writer.reset();
        m_context.reset();
        m_context.emplace();
        m_writer.emplace(&*m_context);
        m_message = std::make_unique<Request>();
        m_body.Clear();
        m_request(&*m_context, &m_body, &*m_writer, m_callQueue, m_serverQueue, this);
    }

    void Shutdown() override
    {
        Detach();
        m_message = std::make_unique<Request>();
    }

private:
    enum class Step
    {
        Arrival,
        Finished
    };

    // Shared with every completion callback of the handler's calls: a result
    // is either written whole before the handler is detached, or dropped.
    struct WeakReference
    {
        explicit WeakReference(AsyncUnaryRpcHandler* owner) : handler(owner) {}

        void Complete(const Result& result)
        {
            std::lock_guard lock(mutex);
            if (!valid)
                return;
            auto& context = *handler->m_context;
            if (result.IsSuccess())
            {
                GetGrpcLogger()->debug("Request ends. metadata = {}", ClientMetadata{context});
                handler->m_writer->Finish(result.GetResponse(), grpc::Status::OK, handler);
            }
            else
            {
                GetGrpcLogger()->error("Request ends with error: {}. metadata = {}", result.GetError(),
                                       ClientMetadata{context});
                handler->m_writer->FinishWithError(result.GetError().GetStatus(), handler);
            }
        }

        std::mutex mutex;
        bool valid = true;
        AsyncUnaryRpcHandler* handler;
    };

    // The one delivery of one call; its destruction without a delivery while
    // the handler still serves is a broken contract.
    struct CompletionCallback
    {
        CompletionCallback(std::shared_ptr<WeakReference> reference, Logging::PrebuildContext pairs)
            : weak(std::move(reference)), logContext(std::move(pairs))
        {
        }
        ~CompletionCallback()
        {
            bool valid;
            {
                std::lock_guard lock(weak->mutex);
                valid = weak->valid;
            }
            if (valid && !called.load())
                FailFatally(
                    "AsyncUnaryRpcHandler::Handle::CompletionCallback completion callback is destroyed as a "
                    "pending.");
        }
        void Deliver(const Result& result)
        {
            if (called.exchange(true))
                FailFatally("AsyncUnaryRpcHandler::Handle::CompletionCallback may be called only once.");
            Brix::Common::TraceLog::CScopedLogContext scope(logContext);
            weak->Complete(result);
        }

        std::atomic<bool> called{false};
        std::shared_ptr<WeakReference> weak;
        Logging::PrebuildContext logContext;
    };

    // Parses the call's body into the call's own message, its size known, so
    // a length inside the body that runs past its end is refused before
    // anything is reserved for it. A body that does not parse is answered
    // INVALID_ARGUMENT and reaches no handle function.
    bool ParseBody()
    {
        grpc::Slice bytes;
        const bool whole = m_body.DumpToSingleSlice(&bytes).ok();
        m_body.Clear();
        if (whole && bytes.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
            m_message->ParseFromArray(bytes.begin(), static_cast<int>(bytes.size())))
            return true;
        GetGrpcLogger()->debug("Request body does not parse. metadata = {}", ClientMetadata{*m_context});
        m_writer->FinishWithError(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, kUnparsedBodyText), this);
        return false;
    }

    void Handle(const Logging::PrebuildContext& pairs)
    {
        auto& context = *m_context;
        const auto& metadata = context.client_metadata();
        const auto testing = metadata.find("testing.enabled");
        if (testing == metadata.end() || testing->second != "true")
            GetGrpcLogger()->debug("Request starts. metadata = {}", ClientMetadata{context});
        auto completion = std::make_shared<CompletionCallback>(m_weak, pairs);
        const Request& message = *m_message;
        m_hook(context,
               [this, &context, &message, completion]
               {
                   ResultCallback<Response, CGrpcException> callback = [completion](const Result& result)
                   { completion->Deliver(result); };
                   m_handle(context, message, std::move(callback));
               });
    }

    void Detach()
    {
        std::lock_guard lock(m_weak->mutex);
        m_weak->valid = false;
    }

    const RequestFunction& m_request;
    HandleFunction m_handle;
    grpc::CompletionQueue* m_callQueue;
    grpc::ServerCompletionQueue* m_serverQueue;
    CallHook m_hook;
    Step m_step = Step::Arrival;
    std::optional<ServerContext> m_context;
    std::optional<grpc::ServerAsyncResponseWriter<Response>> m_writer;
    grpc::ByteBuffer m_body;
    std::unique_ptr<Request> m_message;
    std::shared_ptr<WeakReference> m_weak;
};

}  // namespace Brix::Microservices::Grpc::Internal

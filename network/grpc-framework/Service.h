#pragma once

#include <grpcpp/completion_queue.h>
#include <grpcpp/impl/codegen/service_type.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "network/grpc-framework/AsyncBidiStreamHandler.h"
#include "network/grpc-framework/AsyncUnaryRpcHandler.h"
#include "network/grpc-framework/RawUnaryRequest.h"
#include "network/grpc-framework/RpcContext.h"

namespace Brix::Microservices::Grpc
{

/// What a gRPC module hands to its server: the generated gRPC service that
/// gRPC routes calls to and one handler factory per method, in method index
/// order. Factories are added only while the object is built.
class Service
{
public:
    /// Arms one new handler for its method on the given queues.
    using HandlerFactory = std::function<std::unique_ptr<Internal::RpcContext>(
        grpc::CompletionQueue*, grpc::ServerCompletionQueue*, Internal::CallHook&)>;

    virtual ~Service() = default;
    /// The generated service that the server builder registers with gRPC.
    virtual grpc::Service* GetGrpcService() = 0;

    const std::vector<HandlerFactory>& GetHandlerFactories() const { return m_factories; }

protected:
    /// Appends the factory of one method's handlers. The factory keeps both
    /// functions; its handlers refer to its own copy of the handle function.
    template <template <class, class, class> class Handler, class Method, class RequestFunction,
              class HandleFunction>
    void AddHandlerFactory(const RequestFunction& request, const HandleFunction& handle)
    {
        auto functions = std::make_shared<std::pair<RequestFunction, HandleFunction>>(request, handle);
        m_factories.emplace_back(
            [functions](grpc::CompletionQueue* callQueue, grpc::ServerCompletionQueue* serverQueue,
                        Internal::CallHook& hook) -> std::unique_ptr<Internal::RpcContext>
            {
                return std::make_unique<Handler<Method, RequestFunction, const HandleFunction&>>(
                    functions->first, functions->second, callQueue, serverQueue, hook);
            });
    }

    /// The handlers of a unary method of a generated asynchronous service
    /// (`serviceName` its full name, as `service_full_name()` of the generated
    /// class gives it): the request function asks `service` for the next call
    /// of the method named by the traits, with its body as raw bytes (the
    /// handler parses it), the handle function calls `operation` of the
    /// handler interface. Throws std::invalid_argument for a method that the
    /// service does not have.
    template <class Method, class Interface, class Operation>
    void AddUnaryMethod(grpc::Service& service, const char* serviceName, Interface& handler,
                        Operation operation)
    {
        using Request = typename Method::Request;
        using Response = typename Method::Response;
        using RequestFunction = std::function<void(
            grpc::ServerContext*, grpc::ByteBuffer*, grpc::ServerAsyncResponseWriter<Response>*,
            grpc::CompletionQueue*, grpc::ServerCompletionQueue*, void*)>;
        using HandleFunction = std::function<void(Internal::ServerContext&, const Request&,
                                                  ResultCallback<Response, CGrpcException>&&)>;
        const int index = Internal::MethodIndex(serviceName, Method::Name);
        const RequestFunction request = [&service, index](
                                            grpc::ServerContext* context, grpc::ByteBuffer* body,
                                            grpc::ServerAsyncResponseWriter<Response>* writer,
                                            grpc::CompletionQueue* callQueue,
                                            grpc::ServerCompletionQueue* serverQueue, void* tag) {
            Internal::RawUnaryRequest::Request(service, index, context, body, writer, callQueue, serverQueue,
                                               tag);
        };
        const HandleFunction handle = [&handler, operation](Internal::ServerContext& context,
                                                            const Request& message,
                                                            ResultCallback<Response, CGrpcException>&& result)
        { (handler.*operation)(context, message, std::move(result)); };
        AddHandlerFactory<Internal::AsyncUnaryRpcHandler, Method>(request, handle);
    }

    /// The handlers of a bidirectional-stream method of a generated
    /// asynchronous service: `operation` of the handler interface gets each
    /// call's server context and reader-writer.
    template <class Method, class AsyncService, class RequestMember, class Interface, class Operation>
    void AddBidiStreamMethod(AsyncService& service, RequestMember requestMember, Interface& handler,
                             Operation operation)
    {
        using Request = typename Method::Request;
        using Response = typename Method::Response;
        using ReaderWriter = std::shared_ptr<IServerStreamReaderWriter<Request, Response, CGrpcException>>;
        using RequestFunction =
            std::function<void(grpc::ServerContext*, grpc::ServerAsyncReaderWriter<Response, Request>*,
                               grpc::CompletionQueue*, grpc::ServerCompletionQueue*, void*)>;
        using HandleFunction = std::function<void(Internal::ServerContext&, ReaderWriter &&)>;
        const RequestFunction request = [&service, requestMember](auto... arguments)
        { (service.*requestMember)(arguments...); };
        const HandleFunction handle =
            [&handler, operation](Internal::ServerContext& context, ReaderWriter&& readerWriter)
        { (handler.*operation)(context, std::move(readerWriter)); };
        AddHandlerFactory<Internal::AsyncBidiStreamHandler, Method>(request, handle);
    }

private:
    std::vector<HandlerFactory> m_factories;
};

/// The traits of one method: its name and its messages.
template <const char* MethodName, class RequestType, class ResponseType>
struct UnaryMethod
{
    static constexpr const char* Name = MethodName;
    using Request = RequestType;
    using Response = ResponseType;
};
/// A bidirectional-stream method has the same traits.
template <const char* MethodName, class RequestType, class ResponseType>
using BidiStreamMethod = UnaryMethod<MethodName, RequestType, ResponseType>;

}  // namespace Brix::Microservices::Grpc

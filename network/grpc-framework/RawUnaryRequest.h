#pragma once

#include <grpcpp/completion_queue.h>
#include <grpcpp/impl/codegen/service_type.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/byte_buffer.h>

namespace Brix::Microservices::Grpc::Internal
{

/// Asks gRPC for the next call of one unary method of a generated
/// asynchronous service with the request body as raw bytes. gRPC answers a
/// body that does not parse on its own and keeps reusing the request message
/// it half filled; taking the bytes lets the handler parse into a new message
/// per call and answer such a body itself.
class RawUnaryRequest final : public grpc::Service
{
public:
    RawUnaryRequest() = delete;

    static void Request(grpc::Service& service, int index, grpc::ServerContext* context,
                        grpc::ByteBuffer* body, grpc::internal::ServerAsyncStreamingInterface* writer,
                        grpc::CompletionQueue* callQueue, grpc::ServerCompletionQueue* serverQueue, void* tag)
    {
        // The member is protected in grpc::Service; a pointer to it named
        // through this class may be applied to any service.
        constexpr auto request = &RawUnaryRequest::RequestAsyncUnary<grpc::ByteBuffer>;
        (service.*request)(index, context, body, writer, callQueue, serverQueue, tag);
    }
};

/// The index of `method` in the generated service named `service` (its full
/// name), which is its index among the methods gRPC registered for it.
/// Throws std::invalid_argument when the schema has no such method.
int MethodIndex(const char* service, const char* method);

}  // namespace Brix::Microservices::Grpc::Internal

/*
 * Sets up one upload call and then leaves the work to the upload's own callbacks. It creates the
 * upload object, gives it the stream, passes ownership to the stream and asks for the first
 * message. The peer address and certificate are checked before that first read, so a refused call
 * ends without any message having been requested.
 */
#include "network/agentserver/FileStoreServiceHandlers.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
{

void CFileStoreServiceHandlers::Upload(Brix::Microservices::Grpc::Internal::ServerContext& context,
                                       std::shared_ptr<UploadStream>&& stream)
{
    using Brix::Microservices::Grpc::CGrpcException;
    const auto logger = Brix::Microservices::Grpc::GetGrpcLogger();
    logger->info("Upload: start");
    try
    {
        auto upload = std::make_unique<FileUploadConsumerProducer>(m_proxy);
        // Must come before the checks below: AbortStream sends no reply while the upload has no
        // stream.
        upload->SetStream(stream);
        // The stream owns the upload from here on; it is destroyed only on
        // this call's worker thread or when the server stops.
        auto* installed = upload.get();
        stream->SetConsumerProducer(std::move(upload));
        const auto host = Server::SplitPeerAddress(context.peer()).second;
        if (host.empty() || !HasPeerCertificate(context))
        {
            installed->AbortStream(grpc::StatusCode::UNAUTHENTICATED, "Certificate validation failed");
            return;
        }
        stream->Read();
    }
    catch (const std::exception& error)
    {
        logger->error("Upload error: {}", error.what());
        // Finish may throw as well, and a standard exception must not leave the handler.
        try
        {
            stream->Finish(Brix::Microservices::Grpc::CResult<FileStore::UploadResponse, CGrpcException>(
                CGrpcException(grpc::StatusCode::INTERNAL, error.what())));
        }
        catch (const std::exception& failure)
        {
            logger->warn("Upload error: {}", failure.what());
        }
    }
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers

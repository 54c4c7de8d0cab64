#pragma once

#include <memory>

#include "network/agentserver/BaseHandlers.h"
#include "network/agentserver/FileUploadConsumerProducer.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
{

/// The file store's one method: an agent uploads one file through a
/// bidirectional stream (see FileUploadConsumerProducer).
class CFileStoreServiceHandlers : public CBaseHandlers
{
public:
    using CBaseHandlers::CBaseHandlers;
    /// Installs the call's upload object and asks for the first message. A
    /// connection without a client certificate, or whose caller address
    /// cannot be read, gets UNAUTHENTICATED before anything goes on the bus.
    void Upload(Brix::Microservices::Grpc::Internal::ServerContext& context,
                std::shared_ptr<UploadStream>&& stream);
};

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers

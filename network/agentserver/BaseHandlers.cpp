/*
 * Helpers for the handler classes: they read an error response's text, the current time and the
 * peer's certificate. ErrorResponseText builds on GetErrorText and absorbs its exceptions.
 */
#include "network/agentserver/BaseHandlers.h"

#include <grpc/grpc_security_constants.h>
#include <grpcpp/security/auth_context.h>

#include <ctime>

#include "kernel/module/InterModuleException.h"
#include "kernel/module/UtcTime.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

std::string GetErrorText(const Brix::Common::Module::CResponseException& response)
{
    const auto* holder = response.GetHolder();
    // A response without an exception object is reported by throwing, so direct callers must be
    // ready to catch.
    if (holder == nullptr)
        throw Brix::Common::Module::CInterModuleExceptionDefault("Exception object doesn't exist");
    return holder->What();
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla

namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
{

Brix::Common::DataDefinition::Common::UTCTime CurrentUtcTime()
{
    return Brix::Common::Module::ToUtcTime(std::time(nullptr));
}

bool HasPeerCertificate(const grpc::ServerContext& context)
{
    // The context may be null, which counts as having no certificate.
    const auto auth = context.auth_context();
    return auth && !auth->FindPropertyValues(GRPC_X509_PEM_CERT_PROPERTY_NAME).empty();
}

std::string ErrorResponseText(const std::string& typeName,
                              const Brix::Common::Module::CResponseException& response)
{
    std::string errorText;
    try
    {
        errorText = GetErrorText(response);
    }
    catch (const std::exception& error)
    {
        // Also catches the missing-holder exception, whose own text then stands in for the error.
        errorText = error.what();
    }
    return "ServiceHandlers::ProcessRequest: Error occured while handling " + typeName + ": " + errorText;
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers

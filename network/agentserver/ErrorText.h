#pragma once

#include <string>

namespace Brix::Common::Module
{
class CResponseException;
}

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

/// The text of the exception that an error response holds; throws
/// CInterModuleExceptionDefault "Exception object doesn't exist" when it
/// holds none.
std::string GetErrorText(const Brix::Common::Module::CResponseException& response);

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla

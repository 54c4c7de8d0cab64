/*
 * Builds call errors whose exception text equals the status message; the form that copies a whole
 * status also keeps its error details.
 */
#include "network/grpc-framework/GrpcException.h"

namespace Brix::Microservices::Grpc
{

CGrpcException::CGrpcException(grpc::StatusCode code, const std::string& message)
    : CException(message), m_status(code, message)
{
}

CGrpcException::CGrpcException(const grpc::Status& status)
    : CException(status.error_message()), m_status(status)
{
}

CShutdownException::CShutdownException(const std::string& message)
    : CGrpcException(grpc::StatusCode::CANCELLED, message)
{
}

}  // namespace Brix::Microservices::Grpc

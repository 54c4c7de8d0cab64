#pragma once

#include <stdexcept>

namespace Brix::Microservices
{

/// Common base of the errors of the gRPC server framework; never thrown by
/// itself.
class CException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Brix::Microservices

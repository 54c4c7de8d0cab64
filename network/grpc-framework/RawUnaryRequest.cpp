/*
 * Finds a method's index through the descriptors linked into the program, by full service name and
 * plain method name; an unknown service and an unknown method raise the same exception.
 */
#include "network/grpc-framework/RawUnaryRequest.h"

#include <google/protobuf/descriptor.h>

#include <stdexcept>
#include <string>

namespace Brix::Microservices::Grpc::Internal
{

int MethodIndex(const char* service, const char* method)
{
    const auto* descriptor = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(service);
    const auto* found = descriptor ? descriptor->FindMethodByName(method) : nullptr;
    if (!found)
        throw std::invalid_argument(std::string("No method ") + method + " in service " + service);
    return found->index();
}

}  // namespace Brix::Microservices::Grpc::Internal

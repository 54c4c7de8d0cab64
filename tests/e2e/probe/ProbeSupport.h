#pragma once
// What the agent probes of the end-to-end tests share: reading a PEM file
// and making one gRPC call with a deadline.
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace Brix::Testing::Probe
{

/// The whole file; empty when it cannot be read.
inline std::string ReadFile(const char* path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Makes the call, which takes the client context, with a deadline of 20
/// seconds and answers its status.
template <class Call>
grpc::Status CallWithDeadline(Call call)
{
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    return call(context);
}

}  // namespace Brix::Testing::Probe

#pragma once

#include <functional>
#include <variant>

namespace Brix::Microservices::Grpc
{

/// The outcome of one unary call: a reference to a response that the
/// producer keeps alive until the result callback returns, or an error.
template <class Response, class Error>
class CResult
{
public:
    CResult(const Response& response) : m_value(&response) {}
    CResult(Error error) : m_value(std::move(error)) {}

    bool IsSuccess() const { return m_value.index() == 0; }
    const Response& GetResponse() const { return *std::get<0>(m_value); }
    const Error& GetError() const { return std::get<1>(m_value); }

private:
    std::variant<const Response*, Error> m_value;
};

/// Delivers a call's result; exactly one call per gRPC call, from any thread.
template <class Response, class Error>
using ResultCallback = std::function<void(const CResult<Response, Error>&)>;

}  // namespace Brix::Microservices::Grpc

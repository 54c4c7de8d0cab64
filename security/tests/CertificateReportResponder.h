#pragma once

#include <memory>
#include <string>

namespace Brix::Common::Kernel
{
class IMessage;
}

namespace Brix::Testing
{

/// The answer to a certificate report request (query usage definition 10)
/// as the reports module gives it: one column per used symbol, with its
/// header, its rows read from the peer-certificate tables of the database at
/// `connectionString` (every stored certificate, its authority's presence)
/// or, for the revoked serial number symbol, from the revocation list; an
/// equality filter on the product is applied. Rows come in storage order.
std::shared_ptr<Brix::Common::Kernel::IMessage> AnswerCertificateReport(
    const std::string& connectionString, const std::shared_ptr<Brix::Common::Kernel::IMessage>& request);

}  // namespace Brix::Testing

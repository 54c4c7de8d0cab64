#pragma once
// States, nonces, tokens and passwords appear in log lines only as their
// digest, so a trace log gives nothing away.
#include <string>

namespace Brix::Authentication::Server
{

/// The SHA-256 of the secret's bytes as 64 lowercase hexadecimal digits.
std::string SecretDigest(const std::string& secret);

}  // namespace Brix::Authentication::Server

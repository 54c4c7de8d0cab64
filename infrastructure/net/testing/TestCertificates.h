#pragma once
// Test certificates made once per test program by the openssl command-line
// tool (data/make-certs.sh) into a temporary directory.
#include <string>

namespace Brix::Testing
{
/// The directory that holds ca.pem, server.pem/.key, wrong.pem/.key,
/// clientonly.pem/.key (extended key usage clientAuth only) and
/// stranger.pem/.key (signed by an unknown CA).
const std::string& CertificateDirectory();
/// The whole content of a file of that directory.
std::string ReadCertificateFile(const std::string& name);
}  // namespace Brix::Testing

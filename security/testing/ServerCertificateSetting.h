#pragma once
// The server's own certificate in the stored settings of a test database, as
// the installer leaves it for a new installation.
#include <string>

class otl_connect;

namespace Brix::Testing
{

/// Stores the PKCS#12 blob with its pass phrase as the server's certificate
/// (the network settings' signing certificate) and commits.
void WriteServerCertificate(otl_connect& connection, const std::string& pkcs12, const std::string& password);

/// Gives stored settings without a server certificate one, made once per
/// test program by a certification authority of its own (not stored);
/// settings that hold a certificate stay as they are.
void EnsureServerCertificate(otl_connect& connection);

}  // namespace Brix::Testing

#pragma once
// Code written against OpenSSL links brix_infrastructure_openssl instead of
// libcrypto and libssl and calls the functions listed in data/OpenSslFunctions.txt
// as usual: the first call of any of them loads its library (the 3 library,
// else the 1.1 one, else the generic name), the first call of each looks its
// function up. A missing library or function gives a neutral result (0,
// null, nothing, -1 for a few, or a simple substitute) and never an error.
// The stubs are not exported from the program, so they never interpose on
// the libssl and libcrypto that other libraries (gRPC, libssh2) load.

namespace Brix::Binding
{
class CLazyLibrary;

/// The crypto library behind the stubs ("libcrypto.so.3", "libcrypto.so.1.1", "libcrypto").
CLazyLibrary& OpenSslCryptoLibrary() noexcept;

/// The TLS library behind the stubs ("libssl.so.3", "libssl.so.1.1", "libssl").
CLazyLibrary& OpenSslTlsLibrary() noexcept;
}  // namespace Brix::Binding

/// The library's version text ("OpenSSL 3.0.x ..."): OpenSSL_version(0), else
/// SSLeay_version(0); null when neither exists.
const char* OpenSslVersionText();

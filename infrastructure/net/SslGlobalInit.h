#pragma once
// The process-wide reference on the TLS library: holders keep the OpenSSL
// binding loaded and bound from their first acquisition to their release.
// Each reference is one user of the binding's Initializer, so the binding's
// own user count is the count. Any thread may call them.

namespace Brix::Tls
{
/// Takes one reference; the first one loads and binds the library. Throws
/// std::runtime_error "SSL global init error: <code>" with the binding's code
/// when that fails, and then holds no new reference.
void AcquireSslGlobalInit();

/// Gives one reference back; with the last one the binding is torn down.
/// Nothing happens when no reference is held.
void ReleaseSslGlobalInit();
}  // namespace Brix::Tls

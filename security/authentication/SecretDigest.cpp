/*
 * Delegates to the replication hasher; equal secrets give equal digests, so log lines can still be
 * matched.
 */
#include "security/authentication/SecretDigest.h"

#include "infrastructure/utilities/replication/ObjectHasher.h"

namespace Brix::Authentication::Server
{

std::string SecretDigest(const std::string& secret)
{
    return Brix::Common::Replication::ComputeSha256HexText(secret);
}

}  // namespace Brix::Authentication::Server

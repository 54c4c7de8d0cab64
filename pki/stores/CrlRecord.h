#pragma once
// The store record of a parsed revocation list.
#include "pki/stores/StoreRecords.h"
#include "pki/stores/X509Crl.h"

namespace Brix::Pki
{

/// A record holding the list's issuer and, for each entry, its serial number
/// and revocation time; it owns copies of all of them. Null when memory runs
/// out. The caller frees it with FreeCrlContext.
CrlContext* MakeCrlRecord(X509Crl& crl);

}  // namespace Brix::Pki

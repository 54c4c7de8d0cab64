#pragma once

// The certificate operations' tests: authorities and peer certificates made
// through the mapper as the built-in administrator, placed in All so the
// access lists give him every right on them, and the blobs made per run.

#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "schemas/testing/UtcTimes.h"

namespace Brix::Testing
{

class CCertificateMapperTest : public CSecurityMapperTest
{
protected:
    using Blob = std::vector<std::uint8_t>;
    using UTCTime = Mapper::UTCTime;

    /// Random bytes from the secure source, new for every call.
    static Blob RandomBlob(std::size_t size = 64);

    /// A stored authority (administrator, no audit log), placed in All.
    Identification StoreAuthority(const std::string& subject, const Blob& der, const Blob& pkcs12);
    /// A stored peer certificate of the authority (empty: none), placed in
    /// All. The encoded serial number is the serial text's bytes.
    Identification CreatePeer(const std::string& subject, const std::string& serialNumber,
                              const std::string& authority, const Blob& pkcs12 = {});

    /// Places the stored object in All (when the change registration has
    /// not) and rebuilds the access lists, as the commit of a placement does.
    void Place(const Identification& object, std::int32_t objectType);
};

}  // namespace Brix::Testing

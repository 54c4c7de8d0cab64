#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>

#include <boost/uuid/uuid.hpp>

#include "DataDefinition/Common/uuid_protobuf.pb.h"

namespace Brix::Common::Policies
{

/// The SHA-256 over a transport policy's sorted targets, stored with it.
using TargetsHash = std::array<std::uint8_t, 32>;
using UuidList = std::vector<boost::uuids::uuid>;

struct TargetsHashHasher
{
    size_t operator()(const TargetsHash& hash) const;
};

/// Sorts `targets` by unsigned bytes and drops repeats, then returns the
/// SHA-256 of their 16-byte forms in that order; 32 zero bytes for an empty
/// list. Throws "ComputeTargetsHash: sha256 failed with error <n>." when the
/// digest fails.
TargetsHash ComputeTargetsHash(UuidList& targets);

/// One fixed set of targets and its hash.
struct TargetsInfo
{
    /// Takes the list, sorts it, drops repeats and hashes it.
    explicit TargetsInfo(UuidList targets);

    TargetsHash targetsHash{};
    UuidList targets;
};

using UuidMessages = google::protobuf::RepeatedPtrField<DataDefinition::Common::Uuid>;

/// The targets of three message lists (their texts parsed in order) and a
/// list of 16-byte UUIDs, as one TargetsInfo.
TargetsInfo BuildTargetsInfo(const UuidMessages& first, const UuidMessages& second, const UuidMessages& third,
                             const UuidList& more);

}  // namespace Brix::Common::Policies

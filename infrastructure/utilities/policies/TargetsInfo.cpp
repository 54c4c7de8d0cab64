/*
 * Brings lists of target UUIDs into one canonical form and hashes it, so the same set gives the
 * same hash whatever its order, repeats or source. BuildTargetsInfo gathers the lists, and the
 * TargetsInfo constructor has ComputeTargetsHash normalise and hash them.
 */
#include "infrastructure/utilities/policies/TargetsInfo.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <boost/container_hash/hash.hpp>

#include "infrastructure/utilities/policies/UuidText.h"
#include "pki/crypto/Sha256.h"

namespace Brix::Common::Policies
{

size_t TargetsHashHasher::operator()(const TargetsHash& hash) const
{
    // Unequal hashes may share a bucket value; the container then tells them apart by comparing
    // the arrays.
    return boost::hash_range(hash.begin(), hash.end());
}

TargetsHash ComputeTargetsHash(UuidList& targets)
{
    TargetsHash hash{};
    if (targets.empty())
        return hash;
    // Sorting must come first because std::unique drops only neighbouring repeats: B, A, B becomes
    // A, B, B and then A, B, so 32 bytes are hashed.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(targets.size() * 16);
    for (const auto& target : targets)
        bytes.insert(bytes.end(), target.begin(), target.end());
    if (const int error = Brix::Pki::Sha256(bytes.data(), bytes.size(), hash.data(), hash.size()); error != 0)
        throw std::runtime_error("ComputeTargetsHash: sha256 failed with error " + std::to_string(error) +
                                 ".");
    return hash;
}

TargetsInfo::TargetsInfo(UuidList list) : targets(std::move(list))
{
    // Done in the body because targetsHash is declared, and so initialised, before targets, while
    // the hash needs the finished list.
    targetsHash = ComputeTargetsHash(targets);
}

TargetsInfo BuildTargetsInfo(const UuidMessages& first, const UuidMessages& second, const UuidMessages& third,
                             const UuidList& more)
{
    UuidList targets;
    // An upper bound, as repeats across the lists are dropped only by the constructor.
    targets.reserve(static_cast<size_t>(first.size() + second.size() + third.size()) + more.size());
    for (const auto* list : {&first, &second, &third})
        for (const auto& uuid : *list)
            targets.push_back(ParseUuidText(uuid.uuid()));
    targets.insert(targets.end(), more.begin(), more.end());
    return TargetsInfo(std::move(targets));
}

}  // namespace Brix::Common::Policies

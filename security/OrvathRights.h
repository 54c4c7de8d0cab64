#pragma once
// The access rights, each with one access kind, of which a user needs one
// to ask for a one-time login token for an own session (generated from
// data/orvath-rights.tsv).
#include <cstdint>
#include <span>

namespace Brix::Security::Server
{

struct OrvathRight
{
    const char* right;
    /// 0 read, 1 use, 2 write.
    std::int32_t kind;
};

/// In checking order.
std::span<const OrvathRight> OrvathRights();

}  // namespace Brix::Security::Server

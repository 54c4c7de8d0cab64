#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/unordered_map.hpp>

#include "database/tags/blockstore/Expression.h"
#include "database/tags/blockstore/Index.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The server's in-memory store of which objects (attributes, named by their
/// UUID texts) carry which tags. Every operation may be called on any thread.
class IExecutor
{
public:
    using Names = std::vector<std::string>;
    using TagCounts = std::vector<std::pair<std::string, std::uint64_t>>;
    using TagsOfAttributes = boost::unordered_map<std::string, std::string>;

    virtual ~IExecutor() = default;

    /// Writes a snapshot of the store and starts a new journal epoch, when the
    /// run strategy asks for one.
    virtual void CompactAsync() = 0;
    /// Deletes the stored blocks and metadata records that no snapshot needs.
    virtual void DropEvictedBlocks() = 0;
    /// Marks the objects removed; their tags go with the next compaction.
    virtual void RemoveAttributes(const Names& names) = 0;
    virtual void Set(const std::string& tag, const Names& names) = 0;
    virtual void UnSet(const std::string& tag, const Names& names) = 0;
    /// Per tag (every live tag when tags is empty), how many of the objects
    /// carry it.
    virtual TagCounts CountTagUsage(const Names& tags, const Names& names) = 0;
    /// Appends the name of every live tag.
    virtual void GetTagNames(Names& out) = 0;
    /// For each live object of names its tags, sorted and separated by ","
    /// (empty texts when withTags is false).
    virtual TagsOfAttributes GetTagsOfAttributes(const Names& names, bool withTags) = 0;
    /// The objects whose columns the expression sets, in column order.
    virtual Names Query(const ExpressionPtr& expression) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server

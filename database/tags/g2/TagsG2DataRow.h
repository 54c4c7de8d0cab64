#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/tags/g2/RoaringBitmap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// One row of the second-generation tag table: the ids of the objects of one
/// type that carry one tag. The bitmap is shared with the index it came from;
/// a row without bitmap stands for the deletion of the stored row of its uuid.
struct TagsG2DataRow
{
    std::string tagName;
    std::int32_t objectType = 0;
    boost::uuids::uuid rowUuid{};
    boost::shared_ptr<roaring::Roaring> data;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2

/*
 * Turns uuid texts into the mapper's object list and tag texts into a form that compares
 * regardless of order.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/split.hpp>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "database/tags/management/interfaces/TagsManagementMapper.h"

namespace Brix::Testing
{

// Order and duplicates are kept, which lets a test name an object twice; the texts are not checked
// here.
inline Brix::Common::Database::ITagsManagementMapper::Objects Objects(const std::vector<std::string>& uuids)
{
    Brix::Common::Database::ITagsManagementMapper::Objects objects;
    for (const std::string& uuid : uuids)
        objects.Add()->set_uuid(uuid);
    return objects;
}

/// A comma-separated tags text with its names sorted, so that texts of both
/// generations compare.
inline std::string Sorted(const std::string& tags)
{
    if (tags.empty())
        return tags;
    std::vector<std::string> names;
    boost::algorithm::split(names, tags, [](char c) { return c == ','; });
    std::sort(names.begin(), names.end());
    return boost::algorithm::join(names, ",");
}

}  // namespace Brix::Testing

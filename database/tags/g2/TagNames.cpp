/*
 * Trims a copy of each name and collects the results in a set, so " web" and "web " become one
 * entry and a blank name none; the order of the input is lost.
 */
#include "database/tags/g2/TagNames.h"

#include <boost/algorithm/string/trim.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

std::unordered_set<std::string> NormalizeTagNames(const std::vector<std::string>& names)
{
    std::unordered_set<std::string> result;
    for (const std::string& name : names)
    {
        std::string trimmed = boost::algorithm::trim_copy(name);
        if (!trimmed.empty())
            result.insert(std::move(trimmed));
    }
    return result;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2

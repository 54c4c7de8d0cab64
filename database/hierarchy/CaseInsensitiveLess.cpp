/*
 * Both comparisons fold characters through one shared facet, so they agree: two names are equal
 * exactly when neither orders before the other.
 */
#include "database/hierarchy/CaseInsensitiveLess.h"

#include <algorithm>
#include <locale>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
const std::ctype<char>& Facet()
{
    // Built on the first call and kept, because the returned facet is valid only while a locale
    // holds it. A global locale set later has no effect here.
    static const std::locale locale;
    return std::use_facet<std::ctype<char>>(locale);
}
}  // namespace

bool CCaseInsensitiveLess::operator()(const std::string& left, const std::string& right) const
{
    const auto& facet = Facet();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [&facet](char a, char b)
                                        { return facet.toupper(a) < facet.toupper(b); });
}

bool EqualIgnoringCase(const std::string& left, const std::string& right)
{
    const auto& facet = Facet();
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [&facet](char a, char b) { return facet.toupper(a) == facet.toupper(b); });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server

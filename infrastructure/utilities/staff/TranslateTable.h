#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "infrastructure/utilities/staff/Invocation.h"

namespace Brix::Common::Library::Staff
{

/// The placeholders of computer users' data offered by the console's profile
/// creator, bound to the fields of the user-data record.
class CTranslateTable
{
public:
    /// A new tree for UserData: the seven top-level fields, then the eight
    /// account categories. Every call builds a new tree.
    static boost::shared_ptr<PlaceholderSetter::InvocationContainer> CreateUserDataInvocations();

    /// The JSON list of all placeholders for the categories and entry names
    /// of `map`; categories the map lacks are added to it with the entry
    /// "...", and "..." entries are dropped when a real entry exists.
    static std::string CreatePlaceholdersForGUI(PlaceholderSetter::PlaceholderMap& map);
};

}  // namespace Brix::Common::Library::Staff

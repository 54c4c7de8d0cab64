#pragma once

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <string>

namespace Brix::Testing
{

/// The uuid a uuid text stands for.
inline boost::uuids::uuid UuidFromText(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

/// A uuid text as a MySQL binary literal ("UNHEX('...')"), for tests that
/// read or seed rows by hand; the dashes are dropped.
inline std::string UuidLiteral(const std::string& text)
{
    std::string hex;
    for (const char c : text)
        if (c != '-')
            hex += c;
    return "UNHEX('" + hex + "')";
}

/// The same for a uuid.
inline std::string UuidLiteral(const boost::uuids::uuid& uuid)
{
    return UuidLiteral(boost::uuids::to_string(uuid));
}

}  // namespace Brix::Testing

#pragma once
// The localisable audit detail: "ICU(" + message identifier, then each
// parameter after ";" with "\", ";" and "#" escaped by a backslash; the audit
// log closes it with ")".
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>

namespace Brix::Security::Server
{

inline void AppendLocalizedParameter(std::ostream& stream, const std::string& text)
{
    stream << ';';
    for (const char c : text)
    {
        if (c == '\\' || c == ';' || c == '#')
            stream << '\\';
        stream << c;
    }
}

/// "ICU(" + the identifier + the escaped parameters, without the closing
/// parenthesis.
inline std::ostringstream LocalizedReference(std::uint64_t message,
                                             std::initializer_list<std::string> parameters)
{
    std::ostringstream stream;
    stream << "ICU(" << message;
    for (const std::string& parameter : parameters)
        AppendLocalizedParameter(stream, parameter);
    return stream;
}

}  // namespace Brix::Security::Server

#pragma once
// The committed certificate fixtures of tests/data and the values that
// `openssl x509` printed for them.

#include "pki/certificates/X509Certificate.h"
#include "pki/testing/TestData.h"

#include <ctime>
#include <fstream>
#include <map>
#include <string>

namespace Brix::Testing
{

inline Pki::CountedPtr<Pki::X509Certificate> LoadCertificate(const std::string& name)
{
    return Pki::X509Certificate::Create(ToByteArray(ReadTestData(name)));
}

/// The "key=value" lines of <kind>.expected.
inline std::map<std::string, std::string> ReadExpected(const std::string& kind)
{
    std::map<std::string, std::string> values;
    std::ifstream in("data/" + kind + ".expected");
    std::string line;
    while (std::getline(in, line))
    {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

/// Seconds since 1970 of openssl's "Dec 19 11:02:06 2026 GMT".
inline int64_t ParseOpensslTime(const std::string& text)
{
    std::tm tm{};
    strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &tm);
    return static_cast<int64_t>(timegm(&tm));
}

}  // namespace Brix::Testing

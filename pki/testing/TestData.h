#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pki/crypto/ByteArray.h"

namespace Brix::Testing
{

/// The bytes of a fixture under the tests' data folder (the tests run in
/// their source folder).
inline std::vector<uint8_t> ReadTestData(const std::string& name)
{
    std::ifstream in("data/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A byte array holding a copy of the bytes (empty for none).
inline Pki::ByteArray ToByteArray(const std::vector<uint8_t>& bytes)
{
    Pki::ByteArray array;
    if (!bytes.empty())
        array.Assign(static_cast<int64_t>(bytes.size()), bytes.data());
    return array;
}

}  // namespace Brix::Testing

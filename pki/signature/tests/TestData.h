#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Brix::Testing
{

/// The bytes of a fixture under the tests' data folder (the tests run in
/// their source folder).
inline std::vector<uint8_t> ReadTestData(const std::string& name)
{
    std::ifstream in("data/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace Brix::Testing

#pragma once

#include <cstdint>
#include <vector>

#include "kernel/interfaces/Utf16Buffer.h"

namespace Brix::Translator::Server
{

/// A UTF-16 buffer whose storage starts at a given capacity and only grows.
class CUtf16Buffer : public Brix::Common::Kernel::IUtf16Buffer
{
public:
    explicit CUtf16Buffer(std::uint64_t capacity);

    void Assign(const std::string& text) override;
    std::int32_t GetLength() const override { return m_length; }
    const std::vector<char16_t>& GetData() const override { return m_storage; }

private:
    std::vector<char16_t> m_storage;
    std::int32_t m_length = 0;
};

}  // namespace Brix::Translator::Server

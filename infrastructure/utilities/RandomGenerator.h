#pragma once
// Random passwords, bytes, numbers and version-4 UUIDs drawn from the
// operating system's random device, behind an interface so that callers can
// be given another generator. No shared state: any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Common::Library::Random
{

class IRandomGenerator
{
public:
    virtual ~IRandomGenerator() = default;
    /// 16 to 32 characters of the 95-character set.
    virtual std::string GeneratePassword() = 0;
    virtual std::string GeneratePassword(int32_t length) = 0;
    /// 16 to 32 letters and digits.
    virtual std::string GenerateAlphanumericPassword() = 0;
    virtual std::string GenerateAlphanumericPassword(int32_t length) = 0;
    /// 16 to 32 random bytes.
    virtual std::string GenerateRandomData() = 0;
    virtual std::string GenerateRandomData(int32_t length) = 0;
    virtual uint32_t GenerateRandomNumber() = 0;
    /// A version-4 UUID with the RFC 4122 variant, as its 16 bytes.
    virtual std::array<uint8_t, 16> GenerateUuid() = 0;
};

class CRandomGenerator : public IRandomGenerator
{
public:
    /// The 95 password characters: letters, digits, punctuation and the space.
    static const std::string& FullCharacterSet();
    /// The 62 letters and digits.
    static const std::string& AlphanumericCharacterSet();

    std::string GeneratePassword() override;
    std::string GeneratePassword(int32_t length) override;
    std::string GenerateAlphanumericPassword() override;
    std::string GenerateAlphanumericPassword(int32_t length) override;
    std::string GenerateRandomData() override;
    std::string GenerateRandomData(int32_t length) override;
    uint32_t GenerateRandomNumber() override;
    std::array<uint8_t, 16> GenerateUuid() override;
};

std::shared_ptr<IRandomGenerator> MakeSharedRandomGenerator();

}  // namespace Brix::Common::Library::Random

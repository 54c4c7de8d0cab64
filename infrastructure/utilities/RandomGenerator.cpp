/*
 * Turns draws from the random device into text, bytes, a 32-bit number or a UUID. Each generating
 * method creates its own device on the stack, and those that build strings pass it by reference to
 * the local helpers, so no state is kept between calls apart from the two constant character sets.
 * The overloads without a length draw one first, from that same device, and then use the same
 * helper as the overloads that take one.
 */
#include "infrastructure/utilities/RandomGenerator.h"

#include <boost/random/random_device.hpp>
#include <boost/random/uniform_int_distribution.hpp>

#include <stdexcept>

namespace Brix::Common::Library::Random
{

namespace
{

using Device = boost::random::random_device;

// Both bounds are inclusive, so 16 and 32 can come up too.
int32_t DrawLength(Device& device)
{
    return boost::random::uniform_int_distribution<int32_t>(16, 32)(device);
}

std::string Draw(Device& device, const std::string& characters, int32_t length)
{
    // Has to come before the distribution is built: for an empty set size() - 1 would wrap round
    // to the largest size_t and the index would run past the string.
    if (characters.empty())
        throw std::runtime_error("No possible characters exist to generate a password.");
    boost::random::uniform_int_distribution<size_t> pick(0, characters.size() - 1);
    std::string text;
    // A length of zero or less runs no pass and gives an empty text.
    for (int32_t i = 0; i < length; ++i)
        text += characters[pick(device)];
    return text;
}

// The result may contain zero bytes, so its length has to be taken from size() and not from a
// terminator.
std::string DrawBytes(Device& device, int32_t length)
{
    boost::random::uniform_int_distribution<int> pick(0, 255);
    std::string bytes;
    for (int32_t i = 0; i < length; ++i)
        bytes += static_cast<char>(pick(device));
    return bytes;
}

}  // namespace

const std::string& CRandomGenerator::FullCharacterSet()
{
    // Built on the first call, and by the language rule only once even when several threads arrive
    // together.
    static const std::string set =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/? ";
    return set;
}

const std::string& CRandomGenerator::AlphanumericCharacterSet()
{
    static const std::string set = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    return set;
}

std::string CRandomGenerator::GeneratePassword()
{
    Device device;
    return Draw(device, FullCharacterSet(), DrawLength(device));
}

std::string CRandomGenerator::GeneratePassword(int32_t length)
{
    Device device;
    return Draw(device, FullCharacterSet(), length);
}

std::string CRandomGenerator::GenerateAlphanumericPassword()
{
    Device device;
    return Draw(device, AlphanumericCharacterSet(), DrawLength(device));
}

std::string CRandomGenerator::GenerateAlphanumericPassword(int32_t length)
{
    Device device;
    return Draw(device, AlphanumericCharacterSet(), length);
}

std::string CRandomGenerator::GenerateRandomData()
{
    Device device;
    return DrawBytes(device, DrawLength(device));
}

std::string CRandomGenerator::GenerateRandomData(int32_t length)
{
    Device device;
    return DrawBytes(device, length);
}

uint32_t CRandomGenerator::GenerateRandomNumber()
{
    Device device;
    return device();
}

std::array<uint8_t, 16> CRandomGenerator::GenerateUuid()
{
    Device device;
    // Four 32-bit draws fill the 16 bytes, the lowest byte of each word first. Byte 6 keeps its
    // low four bits under the version digit 4 (0xAB becomes 0x4B) and byte 8 its low six bits
    // under the variant bits 10 (0xFF becomes 0xBF), which leaves 122 random bits.
    const uint32_t w1 = device(), w2 = device(), w3 = device(), w4 = device();
    return {static_cast<uint8_t>(w1),
            static_cast<uint8_t>(w1 >> 8),
            static_cast<uint8_t>(w1 >> 16),
            static_cast<uint8_t>(w1 >> 24),
            static_cast<uint8_t>(w2),
            static_cast<uint8_t>(w2 >> 8),
            static_cast<uint8_t>(0x40 | ((w2 >> 16) & 0x0F)),
            static_cast<uint8_t>(w2 >> 24),
            static_cast<uint8_t>(0x80 | (w3 & 0x3F)),
            static_cast<uint8_t>(w3 >> 8),
            static_cast<uint8_t>(w3 >> 16),
            static_cast<uint8_t>(w3 >> 24),
            static_cast<uint8_t>(w4),
            static_cast<uint8_t>(w4 >> 8),
            static_cast<uint8_t>(w4 >> 16),
            static_cast<uint8_t>(w4 >> 24)};
}

std::shared_ptr<IRandomGenerator> MakeSharedRandomGenerator()
{
    return std::make_shared<CRandomGenerator>();
}

}  // namespace Brix::Common::Library::Random

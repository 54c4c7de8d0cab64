/*
 * Turns a signed module container into a ModuleImage and builds such containers. Reading verifies
 * the signature first and then works solely within the signed content, to which all offsets refer.
 * The fixed header is plain and supplies the key selector; the information record, the section
 * headers and the section data are descrambled with it and checked by CRC. The caller's image is
 * replaced once every check has passed. Packing writes the same layout but adds no signature.
 */
#include "kernel/modhost/ModuleFile.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "pki/crypto/Checksums.h"
#include "pki/crypto/Scrambler.h"
#include "pki/openpgp/BinaryInputStream.h"
#include "pki/openpgp/MemoryInputStream.h"
#include "pki/openpgp/PgpSignedContent.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

constexpr std::uint32_t kMagic = 0x45FA785E;
constexpr std::uint32_t kVersion = 5;
constexpr std::size_t kHeaderOffset = 256;
constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kInformationOffset = kHeaderOffset + kHeaderSize;
constexpr std::size_t kInformationSize = 264;
// The header takes bytes 256 to 283, the information record 284 to 547, and the section headers
// start at 548.
constexpr std::size_t kSectionsOffset = kInformationOffset + kInformationSize;
constexpr std::size_t kSectionHeaderSize = 36;
constexpr std::uint32_t kMaxRelocation = 0x3FFFFFFF;
constexpr std::size_t kVersionUnits = 96;
constexpr std::size_t kNameOffset = 248;
constexpr std::size_t kNameSize = 12;

// Puts the first letter in the lowest byte, as Get32 does with the four bytes in a file: "CODE"
// gives 0x45444F43. The array type admits just four-letter literals.
constexpr std::uint32_t Tag(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// Assembles little-endian bytes one by one, so neither the host's byte order nor the alignment of
// the pointer matters.
std::uint32_t Get32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void Put32(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

/// CRC-32 of a record whose own CRC field (at `crcOffset`) counts as 0.
std::uint32_t RecordCrc(const std::uint8_t* record, std::size_t size, std::size_t crcOffset)
{
    // Works on a copy, so the stored CRC stays in the record for the caller to compare.
    std::vector<std::uint8_t> copy(record, record + size);
    Put32(copy.data() + crcOffset, 0);
    return Pki::Crc32Update(copy.data(), copy.size(), 0);
}

/// The verified signed content: where it lies in the file.
struct SignedContent
{
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Succeeds if the file is signed under the trusted root key by the expected signer, and then sets
// where the content lies. The caller must not use content after a failure.
bool VerifySignature(const std::vector<std::uint8_t>& file, const ModuleTrust& trust, SignedContent& content)
{
    // Without a root key or a signer name there is nothing to verify against, so an incomplete
    // trust setting refuses every file.
    if (file.empty() || trust.rootKey.empty() || trust.signer.empty())
    {
        return false;
    }
    Pki::MemoryInputStream keyMemory;
    Pki::BinaryInputStream keyStream(&keyMemory);
    keyMemory.Attach(trust.rootKey.data(), trust.rootKey.size(), false);
    Pki::PgpPacketHeader header;
    auto root = std::make_unique<Pki::PgpPublicKeyPacket>();
    if (Pki::ReadPacketHeader(&header, &keyStream) != 0 ||
        Pki::ReadPublicKeyPacket(root.get(), &keyStream, &header) != 0)
    {
        return false;
    }
    // The list points into root, which therefore has to live until the verification returns.
    Pki::PgpKeyMaterial* roots[1] = {&root->Key};
    const Pki::PgpKeyList rootList{1, roots};
    const Pki::PgpExpectedUserId signer{static_cast<std::uint32_t>(trust.signer.size()),
                                        reinterpret_cast<const std::uint8_t*>(trust.signer.data())};

    Pki::MemoryInputStream memory;
    Pki::BinaryInputStream stream(&memory);
    memory.Attach(file.data(), file.size(), false);
    std::int64_t signerIndex = 0;
    std::int64_t signerTime = 0;
    return Pki::VerifyPgpSignedContent(&stream, false, &rootList, nullptr, nullptr, &signer, nullptr,
                                       &content.offset, &content.length, &signerIndex, &signerTime) == 0;
}

/// Reads spans of the signed content and descrambles them in place.
class CContainerReader
{
public:
    // The file is held by reference and has to outlive the reader.
    CContainerReader(const std::vector<std::uint8_t>& file, SignedContent content, std::uint32_t keySelector)
        : m_file(file), m_content(content), m_keySelector(keySelector)
    {
    }

    bool Read(std::uint64_t offset, std::size_t size, std::uint8_t* out, bool descramble) const
    {
        // Comparing with the remaining length avoids a sum that could wrap. With a length of 1000
        // and offset 990, a size of 20 exceeds the remaining 10 and fails.
        if (offset > m_content.length || size > m_content.length - offset)
        {
            return false;
        }
        std::memcpy(out, m_file.data() + m_content.offset + offset, size);
        if (descramble)
        {
            // The position depends on the selector and on the place in the content: selector 2 at
            // offset 284 gives 796. PackModuleContainer passes the same position, which is what
            // lets this undo its scrambling.
            Pki::ScrambleBytes(out, static_cast<std::uint64_t>(m_keySelector) * 256 + offset, size);
        }
        return true;
    }

private:
    const std::vector<std::uint8_t>& m_file;
    SignedContent m_content;
    std::uint32_t m_keySelector;
};

std::uint32_t ReadSection(const CContainerReader& reader, const std::uint8_t* header,
                          std::vector<std::uint8_t>& out)
{
    // Header words: data offset at 4, CRC of the unpacked bytes at 8, stored size at 12, unpacked
    // size at 16, and the compression flag in byte 28.
    const auto offset = Get32(header + 4);
    const auto crc = Get32(header + 8);
    const auto stored = Get32(header + 12);
    const auto unpacked = Get32(header + 16);
    const bool compressed = header[28] == 1;
    std::vector<std::uint8_t> bytes(stored);
    if (!reader.Read(offset, stored, bytes.data(), true))
    {
        return kModuleFileInvalid;
    }
    out.assign(unpacked, 0);
    if (compressed)
    {
        uLongf size = unpacked;
        // On return size holds the bytes really produced; a stream that yields fewer than the
        // header promises is refused.
        if (::uncompress(out.data(), &size, bytes.data(), stored) != Z_OK || size != unpacked)
        {
            return kModuleFileInvalid;
        }
    }
    else
    {
        // Stored data may be longer than the unpacked size, in which case the tail is ignored, but
        // not shorter.
        if (stored < unpacked)
        {
            return kModuleFileInvalid;
        }
        std::memcpy(out.data(), bytes.data(), unpacked);
    }
    return Pki::Crc32Update(out.data(), out.size(), 0) == crc ? kModuleFileOk : kModuleFileInvalid;
}

// Expects the record to be descrambled and its CRC checked already.
void ReadInformation(ModuleImage& image)
{
    const auto* info = image.information.data();
    image.version.clear();
    for (std::size_t i = 0; i < kVersionUnits; ++i)
    {
        const char16_t unit = static_cast<char16_t>(info[2 * i] | info[2 * i + 1] << 8);
        // The version ends at the first zero unit, or after all 96 units when there is none.
        if (unit == u'\0')
        {
            break;
        }
        image.version += unit;
    }
    image.build = Get32(info + 192);
    image.entryPoint = Get32(info + 212);
    image.codeSize = Get32(info + 216);
    image.readOnlySize = Get32(info + 220);
    image.writableSize = Get32(info + 224);
    const auto* name = reinterpret_cast<const char*>(info + kNameOffset);
    // A name that fills all 12 bytes has no terminator, so the length is bounded.
    image.name.assign(name, strnlen(name, kNameSize));
}

}  // namespace

std::uint32_t ReadModuleFile(const std::vector<std::uint8_t>& file, const ModuleTrust& trust,
                             ModuleImage& image)
{
    SignedContent content;
    if (!VerifySignature(file, trust, content))
    {
        return kModuleFileInvalid;
    }
    std::uint8_t header[kHeaderSize];
    // The header is not scrambled and itself holds the selector, so this first reader can use 0.
    if (!CContainerReader(file, content, 0).Read(kHeaderOffset, kHeaderSize, header, false))
    {
        return kModuleFileInvalid;
    }
    // Tested before the magic number and the CRC, so a container of another version is reported as
    // such and not as invalid.
    if (Get32(header + 4) != kVersion)
    {
        return kModuleFileWrongVersion;
    }
    // The mask needs the two lowest bits to be binary 10 and the top four to be 0; the rest are
    // ignored. So 2 and 6 pass while 3 fails.
    if (Get32(header) != kMagic || RecordCrc(header, kHeaderSize, 24) != Get32(header + 24) ||
        (Get32(header + 16) & 0xF0000003u) != 2)
    {
        return kModuleFileInvalid;
    }
    const CContainerReader reader(file, content, Get32(header + 12));

    // Filled separately so that a failure further down leaves the caller's image untouched.
    ModuleImage result;
    if (!reader.Read(kInformationOffset, kInformationSize, result.information.data(), true) ||
        RecordCrc(result.information.data(), kInformationSize, 260) != Get32(result.information.data() + 260))
    {
        return kModuleFileInvalid;
    }
    ReadInformation(result);

    std::vector<std::uint8_t> relocations;
    bool haveCode = false;
    // There is no section count: the loop ends at the NULL header, or fails once a header no
    // longer fits in the content.
    for (std::uint64_t offset = kSectionsOffset;; offset += kSectionHeaderSize)
    {
        std::uint8_t section[kSectionHeaderSize];
        if (!reader.Read(offset, kSectionHeaderSize, section, true) ||
            RecordCrc(section, kSectionHeaderSize, 32) != Get32(section + 32))
        {
            return kModuleFileInvalid;
        }
        const auto tag = Get32(section);
        if (tag == Tag("NULL"))
        {
            break;
        }
        // These sections are passed over without reading their data. Other tags not handled below
        // are still read and checked, then dropped; a repeated tag replaces the earlier section.
        if (tag == Tag("UNPC") || tag == Tag("UNPR"))
        {
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (const auto status = ReadSection(reader, section, bytes); status != kModuleFileOk)
        {
            return status;
        }
        if (tag == Tag("CODE"))
        {
            // Summed in 64 bits because three 32-bit sizes could wrap.
            const std::uint64_t region =
                static_cast<std::uint64_t>(result.codeSize) + result.readOnlySize + result.writableSize;
            if (bytes.size() > region)
            {
                return kModuleFileInvalid;
            }
            // The file may hold less than the whole region; the remainder starts as zeros. Sizes
            // 0x1000, 0x200 and 0x300 make a region of 0x1500, so 0x1200 stored bytes gain 0x300
            // zeros.
            bytes.resize(region, 0);
            result.code = std::move(bytes);
            haveCode = true;
        }
        else if (tag == Tag("RELO"))
        {
            relocations = std::move(bytes);
        }
        else if (tag == Tag("DATA"))
        {
            result.data = std::move(bytes);
        }
    }
    // A code section is required, while RELO and DATA may be missing. The entry point has to fall
    // in the code part, which also rules out a code size of 0.
    if (!haveCode || relocations.size() % 4 != 0 || result.entryPoint >= result.codeSize)
    {
        return kModuleFileInvalid;
    }
    for (std::size_t i = 0; i < relocations.size(); i += 4)
    {
        // In a region of 0x1500 bytes the last accepted entry is 0x14F8.
        const auto entry = Get32(relocations.data() + i);
        // An entry must lie inside the region with its whole 64-bit value.
        if (entry > kMaxRelocation || static_cast<std::uint64_t>(entry) + 8 > result.code.size())
        {
            return kModuleFileInvalid;
        }
        result.relocations.push_back(entry);
    }
    image = std::move(result);
    return kModuleFileOk;
}

std::uint32_t LoadModuleFile(const std::string& directory, const ModuleTrust& trust, ModuleImage& image)
{
    if (directory.empty())
    {
        return 7010;
    }
    std::ifstream in(directory + "/" + kModuleFileName, std::ios::binary);
    if (!in)
    {
        return kModuleFileCannotOpen;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal here; bad() singles out a real read error.
    if (in.bad())
    {
        return kModuleFileCannotOpen;
    }
    return ReadModuleFile(file, trust, image);
}

// Takes the information fields from image and the contents from sections; image.code is not used.
// The result has to be signed as a whole, since offsets count from its first byte, before
// ReadModuleFile can accept it.
std::vector<std::uint8_t> PackModuleContainer(const ModuleImage& image,
                                              const std::vector<ModuleSectionInput>& sections,
                                              std::uint32_t keySelector)
{
    // One header more than there are sections, for the closing NULL header.
    const std::size_t headersEnd = kSectionsOffset + (sections.size() + 1) * kSectionHeaderSize;
    std::vector<std::uint8_t> out(headersEnd, 0);

    // This pointer and info are valid until out grows, so both records are finished before any
    // section data is appended.
    auto* header = out.data() + kHeaderOffset;
    Put32(header, kMagic);
    Put32(header + 4, kVersion);
    Put32(header + 12, keySelector);
    Put32(header + 16, 2);
    Put32(header + 24, RecordCrc(header, kHeaderSize, 24));

    auto* info = out.data() + kInformationOffset;
    // Copies at most 95 units, so the zero-filled field keeps a terminator.
    for (std::size_t i = 0; i < image.version.size() && i + 1 < kVersionUnits; ++i)
    {
        info[2 * i] = static_cast<std::uint8_t>(image.version[i]);
        info[2 * i + 1] = static_cast<std::uint8_t>(image.version[i] >> 8);
    }
    Put32(info + 192, image.build);
    Put32(info + 212, image.entryPoint);
    Put32(info + 216, image.codeSize);
    Put32(info + 220, image.readOnlySize);
    Put32(info + 224, image.writableSize);
    std::memcpy(info + kNameOffset, image.name.data(), std::min(image.name.size(), kNameSize - 1));
    // The CRC covers the plain bytes, so it is written before scrambling; the reader descrambles
    // first and then checks.
    Put32(info + 260, RecordCrc(info, kInformationSize, 260));

    auto scramble = [&](std::size_t offset, std::size_t size) {
        Pki::ScrambleBytes(out.data() + offset, static_cast<std::uint64_t>(keySelector) * 256 + offset, size);
    };
    scramble(kInformationOffset, kInformationSize);

    auto writeHeader = [&](std::size_t index, const char* tag, std::uint32_t offset, std::uint32_t crc,
                           std::uint32_t stored, std::uint32_t unpacked, bool compressed)
    {
        const std::size_t at = kSectionsOffset + index * kSectionHeaderSize;
        // Computed anew on each call because appending data may have moved the buffer. The tag has
        // to be four characters long.
        auto* h = out.data() + at;
        std::memcpy(h, tag, 4);
        Put32(h + 4, offset);
        Put32(h + 8, crc);
        Put32(h + 12, stored);
        Put32(h + 16, unpacked);
        h[28] = compressed ? 1 : 0;
        Put32(h + 32, RecordCrc(h, kSectionHeaderSize, 32));
        // Comes last and once per header: scrambling the same span again would undo it.
        scramble(at, kSectionHeaderSize);
    };
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        const auto& section = sections[i];
        std::vector<std::uint8_t> stored = section.data;
        if (section.compress)
        {
            // compressBound gives the largest possible result; compress then sets size to the real
            // length and the buffer is cut to it.
            uLongf size = ::compressBound(section.data.size());
            stored.resize(size);
            ::compress(stored.data(), &size, section.data.data(), section.data.size());
            stored.resize(size);
        }
        // The data goes after everything written so far, so its offset is the size before the
        // append.
        const auto offset = out.size();
        out.insert(out.end(), stored.begin(), stored.end());
        scramble(offset, stored.size());
        writeHeader(i, section.tag.c_str(), static_cast<std::uint32_t>(offset),
                    Pki::Crc32Update(section.data.data(), section.data.size(), 0),
                    static_cast<std::uint32_t>(stored.size()),
                    static_cast<std::uint32_t>(section.data.size()), section.compress);
    }
    writeHeader(sections.size(), "NULL", 0, 0, 0, 0, false);
    return out;
}

}  // namespace Brix::Kernel::ModuleHost

/*
 * Exercises PeImageFile and PeOverlay against small executables built byte by byte in memory.
 * MakeImage turns an ImageSpec into bytes, a test may alter them, Save puts them in a temporary
 * file, and the classes under test then open that file; Load reads it back so the result can be
 * compared with the bytes expected. With the default spec the last section ends at 2048, so that
 * number recurs as the overlay's offset. An overlay is attached to an image that is already open
 * and works through it from then on.
 */
#include "infrastructure/modules/PeImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// Stores the low 16 bits of v, low byte first as the PE format requires; higher bits are dropped,
// and the vector must already reach at + 1.
void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

void Put32(Bytes& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

uint32_t Get32(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// What MakeImage varies. The defaults describe an x64 executable whose parts follow each other
// without gaps: headers up to 512, the first section from 512 to 1024, the second from 1024 to
// 2048.
struct ImageSpec
{
    uint16_t machine = 0x8664;
    uint16_t characteristics = 0x0022;
    uint32_t alignment = 512;
    uint32_t sectionOffset2 = 1024;  // second section's raw offset
    // Far above what a file of this size can sum to (at most 0xFFFF plus the length), so
    // UpdateChecksum finds a difference to write.
    uint32_t storedChecksum = 0x12345678;
    size_t trailing = 0;  // bytes after the last section
};

constexpr size_t kPeOffset = 64;
// The optional header follows the 4-byte signature and the 20-byte file header: 64 + 24 = 88.
constexpr size_t kOptional = kPeOffset + 24;

size_t OptionalSize(const ImageSpec& spec)
{
    return spec.machine == 0x014C ? 224 : 240;
}

// A directory entry is 8 bytes, an offset and then a size, and the array starts 16 bytes later in
// the 64-bit form. Entry 4 of an x64 image is at 88 + 112 + 32 = 232.
size_t DirectoryAt(const ImageSpec& spec, unsigned index)
{
    return kOptional + (spec.machine == 0x014C ? 96 : 112) + 8 * index;
}

// A small executable: headers, two sections (512 bytes at 512, 1024 bytes
// at sectionOffset2) and optional trailing bytes.
Bytes MakeImage(const ImageSpec& spec)
{
    Bytes b(spec.sectionOffset2 + 1024 + spec.trailing);
    // Filling starts at 512, so header fields that are not set below stay zero. The pattern makes
    // neighbouring bytes differ, so data read from a shifted offset shows up in a comparison.
    for (size_t i = 512; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 3);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 60, kPeOffset);
    std::memcpy(&b[kPeOffset], "PE\0\0", 4);
    Put16(b, kPeOffset + 4, spec.machine);
    Put16(b, kPeOffset + 6, 2);
    Put16(b, kPeOffset + 20, static_cast<uint32_t>(OptionalSize(spec)));
    Put16(b, kPeOffset + 22, spec.characteristics);
    Put16(b, kOptional, spec.machine == 0x014C ? 0x010B : 0x020B);
    Put32(b, kOptional + 36, spec.alignment);
    Put32(b, kOptional + 64, spec.storedChecksum);
    // The section table follows the optional header directly: 88 + 240 = 328 for x64. Two 40-byte
    // entries end at 408, still inside the 512 header bytes.
    const size_t sections = kOptional + OptionalSize(spec);
    std::memcpy(&b[sections], ".text\0\0\0", 8);
    Put32(b, sections + 16, 512);
    Put32(b, sections + 20, 512);
    std::memcpy(&b[sections + 40], ".data\0\0\0", 8);
    Put32(b, sections + 56, 1024);
    Put32(b, sections + 60, spec.sectionOffset2);
    return b;
}

// The PE checksum computed the usual way: words summed with the checksum
// field read as zero, folded, plus the file size.
uint32_t ReferenceChecksum(Bytes b)
{
    Put32(b, kOptional + 64, 0);
    const uint32_t size = static_cast<uint32_t>(b.size());
    // An odd file gets a zero byte to complete its last word; size was taken before, so the
    // padding is not counted.
    if (b.size() % 2)
        b.push_back(0);
    uint64_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 2)
    {
        sum += b[i] | (b[i + 1] << 8);
        // Folding the carry back in keeps sum at or below 0x10000: 0xFFFF + 0xFFFF = 0x1FFFE
        // becomes 0xFFFE + 1 = 0xFFFF. The last fold below handles a remaining 0x10000.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint32_t>(((sum & 0xFFFF) + (sum >> 16)) & 0xFFFF) + size;
}

class PeImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = (std::filesystem::temp_directory_path() /
                  ("brix-pe-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".exe"))
                     .string();
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    void Save(const Bytes& bytes)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    Bytes Load()
    {
        std::ifstream in(m_path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_path;
};

TEST_F(PeImageTest, OpenAcceptsOnlyExecutableImages)
{
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> change;
        bool opens;
    };
    // The changes start from a valid x64 image and alter one property of it. The cut-off case
    // leaves 88 + 240 + 50 = 378 bytes, too few for a section table that ends at 408.
    const std::vector<Case> cases = {
        {"x64 image", [](Bytes&) {}, true},
        {"no MZ", [](Bytes& b) { b[0] = 'X'; }, false},
        {"no PE signature", [](Bytes& b) { b[kPeOffset + 2] = 'X'; }, false},
        {"neither executable nor DLL", [](Bytes& b) { Put16(b, kPeOffset + 22, 0x0020); }, false},
        {"DLL", [](Bytes& b) { Put16(b, kPeOffset + 22, 0x2000); }, true},
        {"unknown machine", [](Bytes& b) { Put16(b, kPeOffset + 4, 0x1234); }, false},
        {"ARM64", [](Bytes& b) { Put16(b, kPeOffset + 4, 0xAA64); }, true},
        {"wrong optional magic", [](Bytes& b) { Put16(b, kOptional, 0x010B); }, false},
        {"optional header size differs", [](Bytes& b) { Put16(b, kPeOffset + 20, 224); }, false},
        {"optional header size 0 means the form's size", [](Bytes& b) { Put16(b, kPeOffset + 20, 0); }, true},
        {"section table cut off", [](Bytes& b) { b.resize(kOptional + 240 + 50); }, false},
    };
    for (const Case& c : cases)
    {
        Bytes image = MakeImage({});
        c.change(image);
        Save(image);
        PeImageFile file;
        EXPECT_EQ(file.Open(m_path.c_str(), true), c.opens) << c.what;
        if (!c.opens)
        {
            EXPECT_EQ(file.FileSize(), 0u) << c.what;
        }
    }
    // The 32-bit form has a 224-byte optional header, so its section table starts at 88 + 224 =
    // 312 instead of 328.
    ImageSpec x86;
    x86.machine = 0x014C;
    Save(MakeImage(x86));
    PeImageFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), true));
    EXPECT_EQ(file.FileAlignment(), 512u);
    EXPECT_TRUE(file.SectionsAligned());
    EXPECT_FALSE(file.IsSigned());
    EXPECT_FALSE(file.Open("/nonexistent/brix.exe", true));
}

TEST_F(PeImageTest, BlockRoundTripPaddedToTheFileAlignment)
{
    const Bytes original = MakeImage({});
    Save(original);
    Bytes payload(100);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i + 1);
    {
        PeImageFile image;
        ASSERT_TRUE(image.Open(m_path.c_str(), false));
        PeOverlay overlay;
        overlay.Attach(&image, 1);
        EXPECT_FALSE(overlay.HasData());
        EXPECT_FALSE(overlay.Check());
        ASSERT_TRUE(overlay.Write(payload.data(), payload.size()));
        // The 16-byte header and 100 bytes of payload make 116, which is padded to one 512-byte
        // alignment unit.
        EXPECT_EQ(image.FileSize(), original.size() + 512);
        EXPECT_TRUE(overlay.Check());
        EXPECT_FALSE(overlay.Write(payload.data(), payload.size())) << "a valid overlay is already there";
    }
    const Bytes written = Load();
    ASSERT_EQ(written.size(), original.size() + 512);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), written.begin()));
    EXPECT_EQ(std::memcmp(&written[original.size()], "Varn", 4), 0);
    EXPECT_EQ(Get32(written, original.size() + 4), 16u);
    EXPECT_EQ(Get32(written, original.size() + 8), 100u);
    EXPECT_EQ(Get32(written, original.size() + 12), crc32(0, payload.data(), payload.size()));
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), written.begin() + original.size() + 16));
    EXPECT_TRUE(std::all_of(written.begin() + original.size() + 116, written.end(),
                            [](unsigned char c) { return !c; }))
        << "396 zero bytes of padding";

    PeImageFile image;
    ASSERT_TRUE(image.Open(m_path.c_str(), false));
    PeOverlay overlay;
    overlay.Attach(&image, 1);
    ASSERT_TRUE(overlay.HasData());
    EXPECT_EQ(overlay.DataSize(), 100u);
    Bytes read(100);
    EXPECT_FALSE(overlay.Read(read.data(), 99));
    ASSERT_TRUE(overlay.Read(read.data(), read.size()));
    EXPECT_EQ(read, payload);
    ASSERT_TRUE(overlay.Remove());
    EXPECT_EQ(image.FileSize(), original.size());
    EXPECT_FALSE(overlay.HasData());
    EXPECT_EQ(Load(), original);
}

TEST_F(PeImageTest, ChangedDataFailsTheCheck)
{
    Save(MakeImage({}));
    {
        PeImageFile image;
        ASSERT_TRUE(image.Open(m_path.c_str(), false));
        PeOverlay overlay;
        overlay.Attach(&image, 1);
        ASSERT_TRUE(overlay.Write("package data", 12));
    }
    Bytes bytes = Load();
    // Flips one bit in the fourth payload byte, after the 16-byte header. The header stays intact,
    // so IsValid still holds while Check, which compares the CRC-32 of the data, fails.
    bytes[2048 + 16 + 3] ^= 0x01;
    Save(bytes);
    PeImageFile image;
    ASSERT_TRUE(image.Open(m_path.c_str(), true));
    PeOverlay overlay;
    overlay.Attach(&image, 1);
    EXPECT_TRUE(overlay.IsValid());
    EXPECT_FALSE(overlay.Check());
}

TEST_F(PeImageTest, OverlayWithoutBlockHeader)
{
    ImageSpec spec;
    spec.trailing = 40;  // bytes that are not a block
    Save(MakeImage(spec));
    PeImageFile image;
    ASSERT_TRUE(image.Open(m_path.c_str(), false));
    // The fill pattern puts the bytes 3, 10, 17, 24 at 2048, which are not "Varn", so mode 1 sees
    // no block while mode 0 takes the same 40 bytes as raw data.
    PeOverlay block;
    block.Attach(&image, 1);
    EXPECT_FALSE(block.IsValid());
    EXPECT_FALSE(block.HasData());
    EXPECT_FALSE(block.Remove());
    PeOverlay raw;
    raw.Attach(&image, 0);
    EXPECT_TRUE(raw.HasData());
    EXPECT_EQ(raw.Offset(), 2048u);
    EXPECT_EQ(raw.DataSize(), 40u);
    Bytes data(40);
    ASSERT_TRUE(raw.Read(data.data(), data.size()));
    EXPECT_EQ(data[0], static_cast<unsigned char>(2048 * 7 + 3));
}

TEST_F(PeImageTest, RefusalsLeaveTheFileUnchanged)
{
    struct Case
    {
        const char* what;
        ImageSpec spec;
        std::function<void(Bytes&)> change;
        bool readOnly;
    };
    ImageSpec unaligned;
    unaligned.sectionOffset2 = 1100;
    ImageSpec signedAtEnd;
    signedAtEnd.trailing = 300;
    const std::vector<Case> cases = {
        {"read-only", {}, [](Bytes&) {}, true},
        {"sections not aligned", unaligned, [](Bytes&) {}, false},
        {"signed", signedAtEnd,
         [](Bytes& b)
         {
             // The table covers 2148 to 2348, the end of the file, which leaves 100 bytes between
             // the last section and the table.
             Put32(b, DirectoryAt({}, 4), 2048 + 100);
             Put32(b, DirectoryAt({}, 4) + 4, 200);
         },
         false},
    };
    for (const Case& c : cases)
    {
        Bytes bytes = MakeImage(c.spec);
        c.change(bytes);
        Save(bytes);
        PeImageFile image;
        ASSERT_TRUE(image.Open(m_path.c_str(), c.readOnly)) << c.what;
        PeOverlay overlay;
        overlay.Attach(&image, 0);
        EXPECT_FALSE(overlay.Write("x", 1)) << c.what;
        // Remove runs for each case, but its result counts only against a read-only image; the
        // byte comparison at the end covers the others.
        EXPECT_FALSE(overlay.Remove() && c.readOnly) << c.what;
        if (image.IsSigned())
        {
            // The certificate table ends the file: the overlay lies before it.
            EXPECT_EQ(overlay.Offset(), 2048u);
            EXPECT_EQ(overlay.Size(), 100u);
            EXPECT_FALSE(overlay.Remove());
        }
        image.Close();
        EXPECT_EQ(Load(), bytes) << c.what;
    }
}

TEST_F(PeImageTest, SignedImageWithDataAfterTheCertificateTable)
{
    ImageSpec spec;
    spec.trailing = 300;
    Bytes bytes = MakeImage(spec);
    Put32(bytes, DirectoryAt(spec, 4), 2048);
    Put32(bytes, DirectoryAt(spec, 4) + 4, 200);
    Save(bytes);
    PeImageFile image;
    ASSERT_TRUE(image.Open(m_path.c_str(), true));
    PeOverlay overlay;
    overlay.Attach(&image, 0);
    // The table fills 2048 to 2248 here, right after the last section, so the overlay is what
    // follows it: 2348 - 2248 = 100 bytes.
    EXPECT_EQ(overlay.Offset(), 2248u);
    EXPECT_EQ(overlay.Size(), 100u);
}

TEST_F(PeImageTest, ChecksumMatchesTheStandardAndIsWrittenOnlyWhenItDiffers)
{
    ImageSpec spec;
    spec.trailing = 77;  // an odd file length
    const Bytes bytes = MakeImage(spec);
    Save(bytes);
    const uint32_t expected = ReferenceChecksum(bytes);
    {
        PeImageFile image;
        ASSERT_TRUE(image.Open(m_path.c_str(), true));
        EXPECT_EQ(image.ComputeChecksum(), expected);
        EXPECT_FALSE(image.UpdateChecksum(0)) << "read-only";
    }
    {
        PeImageFile image;
        ASSERT_TRUE(image.Open(m_path.c_str(), false));
        ASSERT_TRUE(image.UpdateChecksum(0));
        EXPECT_EQ(image.ComputeChecksum(), expected) << "the stored value does not count";
    }
    Bytes updated = Load();
    EXPECT_EQ(Get32(updated, kOptional + 64), expected);
    Put32(updated, kOptional + 64, spec.storedChecksum);
    EXPECT_EQ(updated, bytes) << "only the checksum field changed";

    const auto before = std::filesystem::last_write_time(m_path);
    PeImageFile image;
    ASSERT_TRUE(image.Open(m_path.c_str(), false));
    // Backdating the file by an hour makes a write visible, as it would move the time to the
    // present. Close comes before the time is read, so buffered output cannot go unnoticed.
    std::filesystem::last_write_time(m_path, before - std::chrono::hours(1));
    ASSERT_TRUE(image.UpdateChecksum(0));
    image.Close();
    EXPECT_EQ(std::filesystem::last_write_time(m_path), before - std::chrono::hours(1))
        << "nothing was written";
}

TEST_F(PeImageTest, InstallerBuildPhases)
{
    // Phase I: open and check the old overlay; phase II: remove it, write the
    // new package, check again and update the checksum.
    Save(MakeImage({}));
    {
        PeImageFile image;
        ASSERT_TRUE(image.Open(m_path.c_str(), false));
        PeOverlay overlay;
        overlay.Attach(&image, 1);
        ASSERT_TRUE(overlay.Write("old package", 11));
    }
    // With the 16-byte header this is 3016 bytes, padded to 6 * 512 = 3072.
    const std::string package(3000, 'p');
    PeImageFile image;
    ASSERT_TRUE(image.Open(m_path.c_str(), false));
    PeOverlay overlay;
    overlay.Attach(&image, 1);
    ASSERT_TRUE(overlay.Check());
    ASSERT_TRUE(overlay.Remove());
    ASSERT_TRUE(overlay.Write(package.data(), package.size()));
    ASSERT_TRUE(overlay.Check());
    EXPECT_EQ(image.FileSize(), 2048u + 3072u);
    // The checksum covers the overlay too, so it is computed after the last write to the file.
    ASSERT_TRUE(image.UpdateChecksum(0));
    image.Close();
    const Bytes final = Load();
    EXPECT_EQ(Get32(final, kOptional + 64), ReferenceChecksum(final));
}
}  // namespace

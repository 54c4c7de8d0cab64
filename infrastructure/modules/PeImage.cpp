/*
 * Parses the headers of a Windows PE image and reads, appends or removes the data that follows its
 * sections, the overlay. PeImageFile::Open copies the headers into members, and later queries are
 * answered from these copies, not from the file. PeOverlay works on an image passed to Attach,
 * which locates the overlay and must come before the other calls. In mode 1 the data is preceded
 * by a header with magic, version, length and CRC; in other modes it is raw. Write and Remove
 * leave the image's checksum alone, so UpdateChecksum is a separate step after them.
 */
#include "infrastructure/modules/PeImage.h"

#include "infrastructure/platform/Files.h"

#include <zlib.h>

#include <string.h>

#include <algorithm>

namespace
{
// PE fields are little-endian. Building them from bytes works for unaligned positions and for any
// host byte order: 4C 01 gives 0x014C.
uint16_t Read16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before the shift, so a high byte of 0x80 or more does not run into the sign
// bit of an int.
uint32_t Read32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Write32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

constexpr uint16_t kMachineX86 = 0x014C;
constexpr uint16_t kMachineX64 = 0x8664;
constexpr uint16_t kMachineArm64 = 0xAA64;
// Unlike the other directories, this entry holds a file offset and not a memory address, so
// PeOverlay::Locate can use it directly.
constexpr unsigned kCertificateDirectory = 4;
constexpr unsigned kChecksumOffset = 64;  // in the optional header
// There is no terminating zero, so this is copied and compared as 4 bytes and not as a string.
constexpr const char kMagic[4] = {'V', 'a', 'r', 'n'};

// Standard CRC-32 (reflected 0xEDB88320, initial and final inversion).
uint32_t Crc32(const void* data, size_t length)
{
    // The length is narrowed to zlib's uInt; both callers keep it within 32 bits. Length 0 gives
    // 0, even with a null pointer.
    return static_cast<uint32_t>(crc32(0, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}
}  // namespace

PeImageFile::PeImageFile()
{
    m_sections.reserve(8 * 40);
}

PeImageFile::~PeImageFile()
{
    Close();
}

// Also clears the parsed headers, so nothing of the former file shows up in later queries. Open
// relies on this both before it starts and after a failure halfway.
void PeImageFile::Close()
{
    if (m_file)
        PlatformFileClose(m_file);
    m_file = nullptr;
    m_fileSize = 0;
    m_readOnly = true;
    memset(m_dosHeader, 0, sizeof m_dosHeader);
    memset(m_fileHeader, 0, sizeof m_fileHeader);
    memset(m_signature, 0, sizeof m_signature);
    memset(m_optional32, 0, sizeof m_optional32);
    memset(m_optional64, 0, sizeof m_optional64);
    m_is64 = false;
    m_sections.clear();
    m_lastWasWrite = false;
}

// A file opened earlier is closed in any case, even when the new path is null. After a failure the
// object is back in its closed state.
bool PeImageFile::Open(const char* path, bool readOnly)
{
    Close();
    if (!path)
        return false;
    m_file = PlatformFileOpen(path, nullptr, readOnly ? PLATFORM_FILE_READ : PLATFORM_FILE_READ_WRITE,
                              PLATFORM_FILE_OPEN_EXISTING);
    m_readOnly = readOnly;
    if (!m_file || !RefreshSize() || !ParseHeaders())
    {
        Close();
        return false;
    }
    return true;
}

// Reads the headers in file order without seeking between them after the PE signature: file
// header, optional header and section table follow each other directly.
bool PeImageFile::ParseHeaders()
{
    if (!SeekTo(0) || !ReadExact(m_dosHeader, sizeof m_dosHeader) || m_dosHeader[0] != 'M' ||
        m_dosHeader[1] != 'Z')
        return false;
    // Offset 60 of the DOS header holds the position of the PE signature.
    const uint32_t peOffset = Read32(m_dosHeader + 60);
    if (!SeekTo(peOffset) || !ReadExact(m_signature, sizeof m_signature) ||
        memcmp(m_signature, "PE\0\0", 4) != 0 || !ReadExact(m_fileHeader, sizeof m_fileHeader))
        return false;
    const uint16_t characteristics = Read16(m_fileHeader + 18);
    // One of the two flags is enough: 0x0002 marks an executable image and 0x2000 a DLL.
    if (!(characteristics & 0x0002) && !(characteristics & 0x2000))
        return false;

    const uint16_t machine = Read16(m_fileHeader);
    const uint16_t declaredSize = Read16(m_fileHeader + 16);
    unsigned char* optional;
    size_t formSize;
    uint16_t magic;
    // The machine type selects the 32-bit or 64-bit form, and the magic read below has to agree
    // with it. An x64 file with magic 0x010B is refused.
    if (machine == kMachineX86)
    {
        optional = m_optional32, formSize = sizeof m_optional32, magic = 0x010B;
        m_is64 = false;
    }
    else if (machine == kMachineX64 || machine == kMachineArm64)
    {
        optional = m_optional64, formSize = sizeof m_optional64, magic = 0x020B;
        m_is64 = true;
    }
    else
        return false;
    // The optional header must be exactly the form's size (or the field 0).
    if (declaredSize != 0 && declaredSize != formSize)
        return false;
    if (!ReadExact(optional, formSize) || Read16(optional) != magic)
        return false;

    const uint16_t sections = Read16(m_fileHeader + 2);
    // A section header has 40 bytes. The count has 16 bits, so the table stays below 2.7 MB
    // whatever the file claims.
    m_sections.resize(static_cast<size_t>(sections) * 40);
    return m_sections.empty() || ReadExact(m_sections.data(), m_sections.size());
}

const unsigned char* PeImageFile::OptionalHeader() const
{
    return m_is64 ? m_optional64 : m_optional32;
}

unsigned PeImageFile::DirectoryBase() const
{
    // The 64-bit form has 16 more bytes of fixed fields before the directories.
    return m_is64 ? 112 : 96;
}

unsigned PeImageFile::DirectoryCount() const
{
    // The count follows from the size of the header form, at 8 bytes per entry, and not from the
    // count field stored in the header.
    return ((m_is64 ? sizeof m_optional64 : sizeof m_optional32) - DirectoryBase()) / 8;
}

uint32_t PeImageFile::FileAlignment() const
{
    // This offset and that of the checksum are the same in both forms, so no distinction is
    // needed.
    return Read32(OptionalHeader() + 36);
}

uint32_t PeImageFile::StoredChecksum() const
{
    return Read32(OptionalHeader() + kChecksumOffset);
}

// Looks at the size and position of each section in the file. With alignment 512, offset 1024 and
// size 1536 pass, while offset 1000 fails. An image without sections passes.
bool PeImageFile::SectionsAligned() const
{
    const uint32_t alignment = FileAlignment();
    for (size_t at = 0; at < m_sections.size(); at += 40)
    {
        const uint32_t size = Read32(&m_sections[at + 16]);
        const uint32_t offset = Read32(&m_sections[at + 20]);
        // The test for 0 comes first because the remainder would otherwise divide by zero.
        if (alignment == 0 || offset % alignment != 0 || size % alignment != 0)
            return false;
    }
    return true;
}

bool PeImageFile::HasDirectory(unsigned index) const
{
    return m_file && index < DirectoryCount();
}

// An entry is a 4-byte position followed by a 4-byte size. Entry 4 of the 64-bit form starts at
// 112 + 32 = 144, its size at 148. An absent entry gives 0.
uint32_t PeImageFile::DirectoryOffset(unsigned index) const
{
    return HasDirectory(index) ? Read32(OptionalHeader() + DirectoryBase() + 8 * index) : 0;
}

uint32_t PeImageFile::DirectorySize(unsigned index) const
{
    return HasDirectory(index) ? Read32(OptionalHeader() + DirectoryBase() + 8 * index + 4) : 0;
}

bool PeImageFile::IsSigned() const
{
    return DirectorySize(kCertificateDirectory) != 0;
}

// Sections at 1024 with 512 bytes and at 1536 with 1024 bytes give 1536 and then 2560. A section
// that starts before the end found so far is passed over, and the 64-bit sum cannot wrap.
uint64_t PeImageFile::ImageEnd() const
{
    uint64_t end = 0;
    for (size_t at = 0; at < m_sections.size(); at += 40)
    {
        const uint32_t size = Read32(&m_sections[at + 16]);
        const uint32_t offset = Read32(&m_sections[at + 20]);
        if (offset >= end)
            end = static_cast<uint64_t>(offset) + size;
    }
    return end;
}

bool PeImageFile::SeekEnd()
{
    return m_file && PlatformFileSeek(m_file, 0, 2) >= 0;
}

bool PeImageFile::SeekTo(uint64_t offset)
{
    return m_file &&
           PlatformFileSeek(m_file, static_cast<int64_t>(offset), 0) == static_cast<int64_t>(offset);
}

// A short read counts as a failure, so callers never work with a partly filled structure.
bool PeImageFile::ReadExact(void* buffer, size_t length)
{
    if (!m_file)
        return false;
    if (m_lastWasWrite)
    {
        // Reading after writing needs the written bytes out of the buffer first.
        PlatformFileFlush(m_file);
        m_lastWasWrite = false;
    }
    return PlatformFileRead(m_file, buffer, length) == static_cast<int64_t>(length);
}

bool PeImageFile::WriteRepeated(const void* data, size_t length, size_t count)
{
    if (!m_file || m_readOnly)
        return false;
    // Set before writing, so that a read after a partly failed write also flushes first.
    m_lastWasWrite = true;
    for (size_t i = 0; i < count; ++i)
        if (PlatformFileWrite(m_file, data, length) != static_cast<int64_t>(length))
            return false;
    return true;
}

bool PeImageFile::Truncate(uint64_t length)
{
    if (!m_file || m_readOnly)
        return false;
    // Bytes still in the buffer must reach the file before the cut, or they could be written
    // behind the new end.
    PlatformFileFlush(m_file);
    if (PlatformFileResize(m_file, length) != 0)
        return false;
    return RefreshSize();
}

bool PeImageFile::RefreshSize()
{
    if (!m_file)
        return false;
    PlatformFileFlush(m_file);
    const int64_t size = PlatformFileSize(m_file);
    if (size < 0)
        return false;
    m_fileSize = static_cast<uint64_t>(size);
    return true;
}

// Adds up the file as 16-bit words, takes out the stored checksum and adds the file length. A
// result of 0 stands for a failure, and UpdateChecksum treats it so.
uint32_t PeImageFile::ComputeChecksum()
{
    if (!m_file || !SeekTo(0))
        return 0;
    uint32_t sum = 0;
    unsigned char piece[4096];
    uint64_t left = m_fileSize;
    while (left > 0)
    {
        // The buffer size is even, so no word is split between two pieces and only the last piece
        // can have an odd length, which leaves room for the extra zero.
        const size_t length = static_cast<size_t>(std::min<uint64_t>(left, sizeof piece));
        if (!ReadExact(piece, length))
            return 0;
        if (length % 2)
            piece[length] = 0;  // a last odd byte counts as a word with a zero high byte
        for (size_t i = 0; i < length; i += 2)
        {
            sum += Read16(piece + i);
            // Folds the carry back in to keep the sum within 16 bits: 0xFFFF + 2 = 0x10001 becomes
            // 2.
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        left -= length;
    }
    // Take the stored checksum's two halves out again: ones' complement
    // subtraction, a borrow folded back in.
    const uint32_t stored = StoredChecksum();
    // For example, 1 - 3 becomes 1 + 0xFFFF - 3 = 0xFFFD.
    for (uint32_t half : {stored & 0xFFFF, stored >> 16})
        sum = sum >= half ? sum - half : sum + 0xFFFF - half;
    return sum + static_cast<uint32_t>(m_fileSize);
}

// Value 0 asks for the computed checksum. A value that is already stored succeeds without touching
// the file.
bool PeImageFile::UpdateChecksum(uint32_t value)
{
    if (!m_file || m_readOnly)
        return false;
    if (value == 0 && (value = ComputeChecksum()) == 0)
        return false;
    if (StoredChecksum() == value)
        return true;
    unsigned char bytes[4];
    Write32(bytes, value);
    // 4 bytes of signature, 20 of file header and 64 within the optional header make 88.
    const uint64_t at = static_cast<uint64_t>(Read32(m_dosHeader + 60)) + 88;
    if (!SeekTo(at) || !WriteRepeated(bytes, sizeof bytes, 1) || !RefreshSize())
        return false;
    // The copy in memory follows only after a successful write, because ComputeChecksum subtracts
    // it as the value found in the file.
    Write32((m_is64 ? m_optional64 : m_optional32) + kChecksumOffset, value);
    return true;
}

PeOverlay::PeOverlay()
{
    memcpy(m_header, kMagic, 4);
    SetHeaderField(4, kVersion);
}

// The header holds the magic at 0, the version at 4, the data length at 8 and the CRC of the data
// at 12.
uint32_t PeOverlay::HeaderField(unsigned offset) const
{
    return Read32(m_header + offset);
}

void PeOverlay::SetHeaderField(unsigned offset, uint32_t value)
{
    Write32(m_header + offset, value);
}

// Takes the range from the end of the sections to the end of the file, minus a certificate table.
// Sections ending at 5000 in a file of 9000 bytes with a table from 8000 to 9000 give offset 5000
// and size 3000. With a table from 5000 to 6000 the range is 6000 to 9000. An empty range leaves
// both values 0.
void PeOverlay::Locate()
{
    m_offset = 0;
    m_size = 0;
    if (!m_image)
        return;
    const uint64_t end = m_image->ImageEnd();
    const uint64_t fileSize = m_image->FileSize();
    uint64_t from = end, to = fileSize;
    if (m_image->IsSigned())
    {
        const uint64_t tableStart = m_image->DirectoryOffset(kCertificateDirectory);
        const uint64_t tableEnd = tableStart + m_image->DirectorySize(kCertificateDirectory);
        if (tableEnd == fileSize)
            to = tableStart;
        else
            from = tableEnd;
    }
    if (to > from)
    {
        m_offset = from;
        m_size = to - from;
    }
}

// Keeps the pointer, so the image must exist as long as this object uses it. A null image gives
// size 0, and the header check then stops before touching it.
void PeOverlay::Attach(PeImageFile* image, int mode)
{
    m_image = image;
    m_mode = mode;
    Locate();
    if (mode != 1)
        return;
    unsigned char probe[kHeaderSize];
    // The order matters: the size is checked before each read, and the second read continues where
    // the first one stopped.
    const bool ok = m_size >= 8 && m_image->SeekTo(m_offset) && m_image->ReadExact(probe, 8) &&
                    memcmp(probe, kMagic, 4) == 0 && Read32(probe + 4) == kVersion && m_size >= kHeaderSize &&
                    m_image->ReadExact(probe + 8, 8);
    if (ok)
        memcpy(m_header, probe, kHeaderSize);
    else
        memset(m_header, 0, kHeaderSize);
}

// Attach zeroes a header it does not recognise, so version 0 marks it as invalid. The other modes
// have no header to check.
bool PeOverlay::IsValid() const
{
    return m_mode != 1 || HeaderField(4) != 0;
}

// In mode 1 the located range also contains the header and padding, so only the stored length
// tells how much is data.
uint64_t PeOverlay::DataSize() const
{
    return m_mode == 1 ? HeaderField(8) : m_size;
}

bool PeOverlay::Check()
{
    if (!m_image || m_size == 0)
        return false;
    if (m_mode != 1)
        return IsValid();
    // The length comes from the file, so it is compared with the located range before memory is
    // allocated for it.
    if (!IsValid() || DataSize() + kHeaderSize > m_size)
        return false;
    std::vector<unsigned char> data(DataSize());
    if (!m_image->SeekTo(m_offset + kHeaderSize) ||
        (!data.empty() && !m_image->ReadExact(data.data(), data.size())))
        return false;
    return Crc32(data.data(), data.size()) == HeaderField(12);
}

bool PeOverlay::Read(void* buffer, size_t capacity)
{
    if (!m_image || m_size == 0 || !IsValid() || !buffer)
        return false;
    const uint64_t start = m_mode == 1 ? m_offset + kHeaderSize : m_offset;
    const uint64_t length = DataSize();
    // The buffer must hold all of the data; nothing is read in part. The CRC is not compared here
    // but in Check.
    if (capacity < length || (m_mode == 1 && length + kHeaderSize > m_size))
        return false;
    return m_image->SeekTo(start) && m_image->ReadExact(buffer, static_cast<size_t>(length));
}

bool PeOverlay::Write(const void* data, size_t length)
{
    if (!m_image || m_image->IsReadOnly() || !m_image->SectionsAligned() || m_image->IsSigned() || HasData())
        return false;
    // Header and data together must fit into 32 bits, as the length field has only 4 bytes.
    if (length > UINT32_MAX - kHeaderSize || (length && !data))
        return false;
    // Taken before anything is written, since the new overlay starts at the old end of the file.
    const uint64_t oldEnd = m_image->FileSize();
    if (!m_image->SeekEnd())
        return false;
    if (m_mode != 1)
    {
        if (!m_image->WriteRepeated(data, length, 1) || !m_image->RefreshSize())
            return false;
        m_offset = oldEnd;
        m_size = length;
        return true;
    }
    memcpy(m_header, kMagic, 4);
    SetHeaderField(4, kVersion);
    SetHeaderField(8, static_cast<uint32_t>(length));
    SetHeaderField(12, Crc32(data, length));
    const uint32_t alignment = m_image->FileAlignment();
    uint64_t blockSize = length + kHeaderSize;
    // Rounds up to whole alignment units. 100 bytes of data and a 16-byte header make 116, which
    // becomes 512 at alignment 512, so 396 zero bytes follow the data.
    if (alignment)
        blockSize = (blockSize + alignment - 1) / alignment * alignment;
    const unsigned char zero = 0;
    if (!m_image->WriteRepeated(m_header, kHeaderSize, 1) ||
        (length && !m_image->WriteRepeated(data, length, 1)) ||
        !m_image->WriteRepeated(&zero, 1, static_cast<size_t>(blockSize - length - kHeaderSize)) ||
        !m_image->RefreshSize())
        return false;
    m_offset = oldEnd;
    m_size = blockSize;
    return true;
}

bool PeOverlay::Remove()
{
    if (!m_image || m_image->IsReadOnly() || m_image->IsSigned() || m_size == 0 || !IsValid())
        return false;
    // Cutting from the end removes exactly the overlay, because in an unsigned image the located
    // range reaches to the end of the file.
    if (!m_image->Truncate(m_image->FileSize() - m_size))
        return false;
    Locate();
    // Makes IsValid false in mode 1 until Write fills in a new header.
    if (m_mode == 1)
        memset(m_header, 0, kHeaderSize);
    return true;
}

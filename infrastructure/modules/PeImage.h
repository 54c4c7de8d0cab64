#pragma once
// Reading and replacing the overlay of a Windows executable: the data after
// its last section, where a bootstrapper keeps its package of files. Enough
// of the Portable Executable headers is parsed to find where the image ends
// and whether it carries a certificate table; a new overlay is appended as a
// checked block ("Varn" header with length and CRC-32) padded to the file
// alignment, and the image checksum can be recomputed. Every operation
// answers true or false and leaves the file unchanged when a precondition
// fails.

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct PlatformFile;

/// An open executable.
class PeImageFile
{
public:
    PeImageFile();
    ~PeImageFile();
    PeImageFile(const PeImageFile&) = delete;
    PeImageFile& operator=(const PeImageFile&) = delete;

    /// Opens an existing file (for reading only, or for reading and writing)
    /// and parses its headers; on failure the object is left empty.
    bool Open(const char* path, bool readOnly);
    void Close();

    bool IsReadOnly() const { return m_readOnly; }
    uint64_t FileSize() const { return m_fileSize; }
    uint32_t FileAlignment() const;
    /// Every section's raw offset and size is a multiple of the file alignment.
    bool SectionsAligned() const;
    /// The certificate table (directory 4) is not empty.
    bool IsSigned() const;
    bool HasDirectory(unsigned index) const;
    uint32_t DirectoryOffset(unsigned index) const;
    uint32_t DirectorySize(unsigned index) const;

    /// The PE checksum of the file as it is now; 0 on a read failure.
    uint32_t ComputeChecksum();
    /// Makes the header's checksum `value` (0: the computed checksum); writes
    /// only when it differs. False on a read-only image or a failed write.
    bool UpdateChecksum(uint32_t value);

    /// End of the image: the furthest end of a section's raw data.
    uint64_t ImageEnd() const;

    // File primitives; the stored size is kept current.
    bool SeekEnd();
    bool SeekTo(uint64_t offset);
    bool ReadExact(void* buffer, size_t length);
    bool WriteRepeated(const void* data, size_t length, size_t count);
    bool Truncate(uint64_t length);
    bool RefreshSize();

private:
    bool ParseHeaders();
    uint32_t StoredChecksum() const;
    const unsigned char* OptionalHeader() const;
    unsigned DirectoryBase() const;
    unsigned DirectoryCount() const;

    PlatformFile* m_file = nullptr;
    uint64_t m_fileSize = 0;
    bool m_readOnly = true;
    unsigned char m_dosHeader[64] = {};
    unsigned char m_fileHeader[20] = {};
    unsigned char m_signature[4] = {};
    unsigned char m_optional32[224] = {};
    unsigned char m_optional64[240] = {};
    bool m_is64 = false;
    std::vector<unsigned char> m_sections;  ///< 40 bytes per section, in file order
    bool m_lastWasWrite = false;
};

/// The overlay of an image: a checked block (mode 1) or raw data (any other mode).
class PeOverlay
{
public:
    static constexpr uint32_t kVersion = 16;
    static constexpr size_t kHeaderSize = 16;

    PeOverlay();

    /// Locates the overlay of `image`; in mode 1 reads the block header (all
    /// zeros when the overlay does not start with one).
    void Attach(PeImageFile* image, int mode);

    bool IsValid() const;
    bool HasData() const { return m_size != 0 && IsValid(); }
    uint64_t DataSize() const;
    uint64_t Offset() const { return m_offset; }
    uint64_t Size() const { return m_size; }
    /// Mode 1: a valid header whose CRC-32 matches the data in the file.
    bool Check();
    bool Read(void* buffer, size_t capacity);
    /// Appends the data as a new overlay; refused on a read-only, signed or
    /// unaligned image, or when a valid overlay is already present.
    bool Write(const void* data, size_t length);
    /// Cuts the overlay off; refused on a read-only or signed image, without
    /// an overlay, or when it is not valid.
    bool Remove();

private:
    void Locate();
    uint32_t HeaderField(unsigned offset) const;
    void SetHeaderField(unsigned offset, uint32_t value);

    PeImageFile* m_image = nullptr;
    int m_mode = 0;
    uint64_t m_offset = 0;
    uint64_t m_size = 0;
    unsigned char m_header[kHeaderSize] = {};
};

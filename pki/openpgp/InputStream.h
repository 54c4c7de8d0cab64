#pragma once
// The input streams through which OpenPGP verification reads signed data:
// the plain stream interface and the binary adaptor interface with its
// fixed-size and big-endian reads. Every operation returns a code, 0 on
// success, and never throws.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// Result codes of the stream layer.
enum StreamResult : int32_t
{
    kStreamOk = 0,
    kStreamNotAttached = 2,   ///< no buffer or file attached
    kStreamEnd = 3,           ///< end of data (from an inner stream)
    kStreamSeekFailed = 5,    ///< a file position operation failed
    kStreamNotSupported = 6,  ///< the operation is not supported
    kStreamReadFailed = 9,    ///< a file read failed, or fewer bytes were skipped
    kStreamAlreadyAttached = 11,
    kStreamNoInner = 12,  ///< the adaptor has no inner stream
    kStreamInvalid = 13,  ///< invalid argument, or a seek outside the data
    kStreamShortRead = 15,
};

class IInputStream;

/// Receives the stream's own bytes in ReadDirect: `offset` counts the bytes
/// already passed in this call; the callback reports how many it consumed.
using DirectReadCallback = int32_t (*)(IInputStream* stream, void* context, const uint8_t* source,
                                       uint64_t offset, uint64_t length, uint64_t* consumed);

class IInputStream
{
public:
    virtual ~IInputStream() = default;
    virtual int32_t Close() = 0;
    /// Bytes between the position and the end.
    virtual int32_t GetRemaining(uint64_t* count) = 0;
    virtual int32_t Read(void* buffer, uint64_t length, uint64_t* read) = 0;
    virtual int32_t ReadDirect(DirectReadCallback callback, void* context, uint64_t length,
                               uint64_t* consumed) = 0;
    /// Origin 0 from the start, 1 from the position, 2 from the end.
    virtual int32_t Seek(int64_t offset, int origin) = 0;
    virtual int32_t Tell(uint64_t* position) = 0;
};

class IBinaryInputStream : public IInputStream
{
public:
    virtual int32_t Attach(IInputStream* inner) = 0;
    virtual int32_t ReadBool(bool* value) = 0;
    virtual int32_t ReadU8(uint8_t* value) = 0;
    virtual int32_t ReadU16BE(uint16_t* value) = 0;
    /// The bytes as stored.
    virtual int32_t ReadU16(uint16_t* value) = 0;
    virtual int32_t ReadU32BE(uint32_t* value) = 0;
    virtual int32_t ReadU32(uint32_t* value) = 0;
    virtual int32_t ReadU64BE(uint64_t* value) = 0;
    virtual int32_t ReadU64(uint64_t* value) = 0;
};

/// Moves `count` bytes on: by seeking, else by consuming through ReadDirect,
/// else by reading into a work buffer in pieces of at most 4096 bytes.
int32_t SkipBytes(IInputStream* stream, uint64_t count);

}  // namespace Brix::Pki

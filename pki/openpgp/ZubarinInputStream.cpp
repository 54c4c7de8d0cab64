/*
 * Maps the stream calls onto a borrowed platform file. The read position is the file's own, so
 * other users of the same handle move it too. Attach has to come first; Close merely drops the
 * pointer, after which another file can be attached.
 */
#include "pki/openpgp/ZubarinInputStream.h"

namespace Brix::Pki
{

int32_t ZubarinInputStream::Attach(PlatformFile* file)
{
    if (m_file)
        return kStreamAlreadyAttached;
    if (!file)
        return kStreamInvalid;
    m_file = file;
    return kStreamOk;
}

int32_t ZubarinInputStream::Close()
{
    m_file = nullptr;
    return kStreamOk;
}

int32_t ZubarinInputStream::GetRemaining(uint64_t* count)
{
    if (!m_file)
        return kStreamNotAttached;
    // Origins are 0 for the start, 1 for the current position and 2 for the end. The size is found
    // by seeking to the end, so the old position must be restored or the next Read would find
    // nothing.
    const int64_t position = PlatformFileSeek(m_file, 0, 1);
    if (position < 0)
        return kStreamSeekFailed;
    const int64_t size = PlatformFileSeek(m_file, 0, 2);
    if (size < 0 || PlatformFileSeek(m_file, position, 0) < 0)
        return kStreamSeekFailed;
    *count = size >= position ? static_cast<uint64_t>(size - position) : 0;
    return kStreamOk;
}

int32_t ZubarinInputStream::Read(void* buffer, uint64_t length, uint64_t* read)
{
    *read = 0;
    // Without a file, Read behaves like an empty stream, unlike Seek and Tell.
    if (!m_file)
        return kStreamOk;
    const int64_t count = PlatformFileRead(m_file, buffer, static_cast<size_t>(length));
    if (count < 0)
        return kStreamReadFailed;
    *read = static_cast<uint64_t>(count);
    return kStreamOk;
}

int32_t ZubarinInputStream::ReadDirect(DirectReadCallback, void*, uint64_t, uint64_t* consumed)
{
    *consumed = 0;
    return kStreamNotSupported;
}

int32_t ZubarinInputStream::Seek(int64_t offset, int origin)
{
    if (!m_file)
        return kStreamNotAttached;
    return PlatformFileSeek(m_file, offset, origin) < 0 ? kStreamSeekFailed : kStreamOk;
}

int32_t ZubarinInputStream::Tell(uint64_t* position)
{
    if (!m_file)
        return kStreamNotAttached;
    const int64_t current = PlatformFileSeek(m_file, 0, 1);
    *position = current < 0 ? 0 : static_cast<uint64_t>(current);
    return current < 0 ? kStreamSeekFailed : kStreamOk;
}

}  // namespace Brix::Pki

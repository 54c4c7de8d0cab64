#pragma once
// An input stream over an open platform file, which the caller keeps open
// and closes.

#include "infrastructure/platform/Files.h"
#include "pki/openpgp/InputStream.h"

namespace Brix::Pki
{

class ZubarinInputStream : public IInputStream
{
public:
    /// 11 when a file is attached already (the first stays), 13 for null.
    int32_t Attach(PlatformFile* file);
    /// Forgets the file; it stays open.
    int32_t Close() override;
    int32_t GetRemaining(uint64_t* count) override;
    /// Without a file: 0 bytes and 0.
    int32_t Read(void* buffer, uint64_t length, uint64_t* read) override;
    int32_t ReadDirect(DirectReadCallback callback, void* context, uint64_t length,
                       uint64_t* consumed) override;
    int32_t Seek(int64_t offset, int origin) override;
    int32_t Tell(uint64_t* position) override;

private:
    PlatformFile* m_file = nullptr;
};

}  // namespace Brix::Pki

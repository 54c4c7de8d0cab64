// libFuzzer target: PEM text from arbitrary bytes, read by both PEM readers.
// ReadPemBlock, for every block type, first tells the size it needs; decoding
// into exactly that size must then succeed and give no more bytes, and into
// one byte less must fail when the block is not empty. PemDecode reads the
// blocks that the stores and the TLS code look for, and the bare Base64
// decoder the same text: a size it reports must be the size it writes.
#include "pki/certificates/PemDecode.h"
#include "pki/chain/ReadPemBlock.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

using namespace Brix::Pki;

namespace
{

void ReadBlock(int32_t type, const char* text, size_t length)
{
    size_t needed = 0;
    if (!ReadPemBlock(type, text, length, nullptr, &needed))
        return;
    std::vector<uint8_t> output(needed + 1);
    size_t size = needed;
    if (!ReadPemBlock(type, text, length, output.data(), &size) || size != needed)
        abort();
    if (needed > 0)
    {
        size = needed - 1;
        if (ReadPemBlock(type, text, length, output.data(), &size))
            abort();
    }
}

void DecodeBase64(const std::string& text)
{
    size_t needed = 0;
    if (!Base64Decode(text.c_str(), nullptr, &needed))
        return;
    std::vector<uint8_t> output(needed + 1);
    size_t size = output.size();
    if (!Base64Decode(text.c_str(), output.data(), &size) || size != needed)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    for (int32_t type = -1; type <= 6; ++type)
        ReadBlock(type, text, size);

    ByteArray input;
    if (size > 0 && !input.Assign(static_cast<int64_t>(size), data))
        return 0;
    for (const char* label : {"CERTIFICATE", "X509 CRL", "PRIVATE KEY", "RSA PRIVATE KEY", ""})
    {
        ByteArray output;
        PemDecode(label, input, output);
    }
    DecodeBase64(std::string(text, size));
    return 0;
}

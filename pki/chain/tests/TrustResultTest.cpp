/*
 * Checks how a trust result and its status bits are written out as text, and how bytes are written
 * as hex. The table mixes known and unknown result codes with status values that have no, one or
 * several named bits.
 */
#include "pki/chain/TrustResult.h"

#include <gtest/gtest.h>

namespace Brix::Pki
{
namespace
{

TEST(TrustResultTest, FormatsResultNameAndNamedStatusBits)
{
    struct Case
    {
        int32_t Result;
        uint32_t Status;
        const char* Text;
    };
    // Status 0x10021 is 0x1 + 0x20 + 0x10000, and its names follow in ascending bit order. Bit 0x2
    // has no name, so the text ends after the number; X509CSF_NoError stands for status 0 alone.
    // Unknown results are repeated as unsigned 32-bit hex, so -2 gives 0xfffffffe.
    const Case cases[] = {
        {0, 0, "LorvVerifyTrustResult: 0, LVT_Trusted, X509ChainStatus: 0x0, X509CSF_NoError"},
        {6, 0x10021,
         "LorvVerifyTrustResult: 6, LVT_NotTrustedRoot, X509ChainStatus: 0x10021, X509CSF_NotTimeValid, "
         "X509CSF_UntrustedRoot, X509CSF_PartialChain"},
        {3, 0, "LorvVerifyTrustResult: 3, Unknown trust result: 0x3, X509ChainStatus: 0x0, X509CSF_NoError"},
        {-1, 0x2, "LorvVerifyTrustResult: -1, LVT_Invalid, X509ChainStatus: 0x2"},
        {-2, 0,
         "LorvVerifyTrustResult: -2, Unknown trust result: 0xfffffffe, X509ChainStatus: 0x0, "
         "X509CSF_NoError"},
        {44, 0x4,
         "LorvVerifyTrustResult: 44, Unknown trust result: 0x2c, X509ChainStatus: 0x4, X509CSF_Revoked"},
        {43, 0x1042d,
         "LorvVerifyTrustResult: 43, LVT_InsufficientBuffer, X509ChainStatus: 0x1042d, X509CSF_NotTimeValid, "
         "X509CSF_Revoked, X509CSF_NotSignatureValid, X509CSF_UntrustedRoot, "
         "X509CSF_InvalidBasicConstraints, "
         "X509CSF_PartialChain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTrustResult(c.Result, c.Status), c.Text);
}

TEST(TrustResultTest, HexStringHasTwoDigitsPerByte)
{
    const uint8_t bytes[] = {0x00, 0x0f, 0xab};
    ByteArray array;
    array.Assign(3, bytes);
    // Small bytes keep their leading zero: 0x0f becomes "0f".
    EXPECT_EQ(ToHexString(array), "000fab");
    EXPECT_EQ(ToHexString(ByteArray()), "");
}

}  // namespace
}  // namespace Brix::Pki

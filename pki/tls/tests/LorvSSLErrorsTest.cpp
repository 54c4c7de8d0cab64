/*
 * Runs a table of numeric codes through MakeLorvSSLError and checks the text, category name and
 * truth value of each resulting error code.
 */
#include <gtest/gtest.h>

#include "pki/tls/LorvSSLErrors.h"

namespace
{

using Products::Common::Brix::SSLStream::MakeLorvSSLError;

TEST(LorvSSLErrorsTest, MessagesOfKnownAndUnknownCodes)
{
    // 213 falls between the known 212 and 214, so the fallback text also covers gaps in the range.
    const struct
    {
        int value;
        const char* message;
    } cases[] = {
        {0, "No error"},
        {100, "Target name is not equal"},
        {200, "Internal error in the underlying implementations"},
        {206, "Handshake failed to complete"},
        {209, "The received message is incomplete and requires more data to be decrypted"},
        {212, "The credential flags and the passed in flags do not match"},
        {214, "Certificate verification did not pass"},
        {213, "Unknown error code: 213"},
        {-1, "Unknown error code: -1"},
        {1000, "Unknown error code: 1000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const auto code = MakeLorvSSLError(c.value);
        EXPECT_EQ(code.message(), c.message);
        EXPECT_STREQ(code.category().name(), "LorvSSLError");
        // Zero alone converts to false; an unknown code such as -1 still counts as an error.
        EXPECT_EQ(static_cast<bool>(code), c.value != 0);
    }
}

}  // namespace

#pragma once
// The two-factor client reports every failure by one of these exceptions; each
// carries only its message.
#include <stdexcept>
#include <string>

namespace zelkorsdk::exceptions
{
class zelkorsdk_exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

#define ZELKORSDK_EXCEPTION(name)                       \
    class name : public zelkorsdk_exception             \
    {                                                   \
    public:                                             \
        using zelkorsdk_exception::zelkorsdk_exception; \
    }

ZELKORSDK_EXCEPTION(zelkorsdk_exception_argument_out_of_range);
ZELKORSDK_EXCEPTION(zelkorsdk_exception_internal);
ZELKORSDK_EXCEPTION(zelkorsdk_exception_security);
ZELKORSDK_EXCEPTION(zelkorsdk_exception_provisioning_communication);
ZELKORSDK_EXCEPTION(zelkorsdk_exception_json_string_format);
ZELKORSDK_EXCEPTION(zelkorsdk_exception_user_not_found);
ZELKORSDK_EXCEPTION(zelkorsdk_exception_insufficient_test_message_credits);

#undef ZELKORSDK_EXCEPTION

/// Rejected or missing API key and shared secret; the text is fixed.
class zelkorsdk_exception_invalid_api_credentials : public zelkorsdk_exception
{
public:
    zelkorsdk_exception_invalid_api_credentials() : zelkorsdk_exception("Invalid API credentials.") {}
};

/// A locked two-factor credential; the text is fixed.
class zelkorsdk_exception_user_locked : public zelkorsdk_exception
{
public:
    zelkorsdk_exception_user_locked() : zelkorsdk_exception("The user account is locked.") {}
};
}  // namespace zelkorsdk::exceptions

#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/modhost/NativeModule.h"

namespace Brix::Kernel::ModuleHost
{

/// The callbacks the server gives the push backend. Texts are zero-terminated
/// UTF-8; the context is the value given at registration or subscription.
using PushMessageHandler = void (*)(const char* text, const NativeByteRange* bytes, NativeWord context);
using PushTokenHandler = void (*)(const char* token, NativeWord context);
using PushTopicHandler = void (*)(const char* topic, const NativeByteRange* payload, NativeWord context);

/// Room for the topic text the backend writes back on creation, terminating
/// zero included.
inline constexpr std::size_t kPushTopicTextSize = 256;

/// The push backend's configuration block: 32-bit little-endian fields; a
/// text field is (size with terminating zero, offset from the block start).
namespace PushConfig
{
inline constexpr std::uint32_t kVersion = 6;
inline constexpr std::size_t kHeaderSize = 88;
inline constexpr std::size_t kVersionOffset = 0;
inline constexpr std::size_t kTotalSizeOffset = 4;
inline constexpr std::size_t kOneOffset = 8;
inline constexpr std::size_t kTimeoutOffset = 12;
inline constexpr std::size_t kClientIdentityOffset = 16;
inline constexpr std::size_t kBrokerHostOffset = 28;
inline constexpr std::size_t kProxyAddressOffset = 36;
inline constexpr std::size_t kProxyPortOffset = 44;
inline constexpr std::size_t kInstanceIdOffset = 64;
}  // namespace PushConfig

}  // namespace Brix::Kernel::ModuleHost

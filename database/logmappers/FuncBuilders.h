#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/logmappers/SerializableFunc.h"

// The builders through which the log readers make their row functions; each
// makes the function through the row-function registry.
namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

SerializableFuncPtr BuildSetPrimaryKeyCall();
SerializableFuncPtr BuildSetSequenceNoCall();
SerializableFuncPtr BuildSetKeyframeNoCall();
SerializableFuncPtr BuildAddColumnLengthCall();
SerializableFuncPtr BuildAddSymbolBoolCall(std::int32_t symbol);
SerializableFuncPtr BuildAddSymbolBlobCall(std::int32_t symbol);
SerializableFuncPtr BuildAddSymbolIntegerCall(std::int32_t symbol);
SerializableFuncPtr BuildAddSymbolDoubleCall(std::int32_t symbol);
SerializableFuncPtr BuildAddSymbolStringCall(std::int32_t symbol);
SerializableFuncPtr BuildAddSymbolResourceCall(std::int32_t symbol);
SerializableFuncPtr BuildAddSymbolTimeCall(std::int32_t symbol);
SerializableFuncPtr BuildAddSymbolUuidCall(std::int32_t symbol);
/// A "Composite" of the items, re-made from their names and parameters.
SerializableFuncPtr BuildCompositeCall(const std::vector<SerializableFuncPtr>& items);
/// A "Default" that hands the value text to a function made like `inner`.
SerializableFuncPtr BuildDefaultCall(const SerializableFuncPtr& inner, const std::string& value);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers

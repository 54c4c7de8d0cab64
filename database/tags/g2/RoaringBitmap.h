#pragma once

#include <roaring/roaring.hh>

// The packaged library declares its bitmap outside a namespace; later
// releases name it roaring::Roaring, the name the tag store uses. The table
// change log declares the same alias, which may be repeated.
namespace roaring
{
using Roaring = ::Roaring;
}

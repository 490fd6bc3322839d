// The data store driver comes from the product's driver library (or the fake data store in
// tests), which defines DAZDriverFactory. This weak stand-in only keeps the ODBC layer linkable
// without one: start-up then fails with a clear message instead of an unresolved symbol. A
// library that supplies the factory must make the linker take its definition (an object that
// is linked whole or referenced), since a weak definition already present is not replaced by
// one left in an archive.

#include "DAZ/DAZDriverFactory.h"
#include "Support/KadroThrow.h"

#include <stdexcept>

namespace Kadro
{
    namespace DAZ
    {
        __attribute__((weak)) IDriver* DAZDriverFactory(uint64_t&)
        {
            KDRAISE(std::runtime_error, "No data store driver is linked into the driver library.");
        }
    }
}

/*
 * Turns the driver's memory properties into byte counts and builds the memory manager from them.
 * DoCreateInstance has ReadSettings collect the strategy, limit, threshold and swap limit, then
 * applies the swap limit and the strategy process-wide and hands the other two to the new manager.
 * A property that is absent or unreadable does not stop this, as each has a fallback.
 */
#include "DAZ/MemoryManager.h"

#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/SwapFile.h"

#include <stdexcept>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            constexpr uint64_t MIB = 1048576;
            constexpr uint64_t DEFAULT_LIMIT = 2147483648ULL;
            // The largest count of MiB whose bytes still fit 64 bits: (2^44 - 1) * 2^20 is 2^64 -
            // 2^20.
            constexpr uint64_t MAX_LIMIT_MIB = (1ULL << 44) - 1;
            constexpr uint64_t DEFAULT_THRESHOLD_PERCENT = 80;

            /// A property's value, or false when the driver has none (or none of that kind).
            template <typename T>
            bool ReadProperty(DAZDriverPropertyKey in_key, T (AttributeData::*in_reader)() const, T& out_value)
            {
                // No driver, no value and a reader that throws all end as false. out_value is
                // written only on success, so callers may rely on it only when the result is true.
                IDriver* driver = DAZDriverSingleton::GetDAZDriver();
                if (nullptr == driver)
                {
                    return false;
                }
                try
                {
                    AttributeData const* value = driver->GetProperty(in_key);
                    if (nullptr == value)
                    {
                        return false;
                    }
                    out_value = (value->*in_reader)();
                    return true;
                }
                catch (ErrorException const&)
                {
                    return false;
                }
                catch (std::exception const&)
                {
                    return false;
                }
            }
        }

        MemoryManagerSingleton& MemoryManagerSingleton::GetHolder()
        {
            // Static so that the holder, and the manager in it, last until the process ends.
            static MemoryManagerSingleton s_holder;
            return s_holder;
        }

        MemoryManagerSingleton::Settings MemoryManagerSingleton::ReadSettings()
        {
            Settings settings;
            uint16_t strategy = 0;
            // Settled first, because the threshold and the swap limit below depend on it. An
            // invalid number is treated like a missing one, and the strategy already in force
            // stays.
            settings.strategy = (ReadProperty(DAZ_DRIVER_PROP_MEM_STRATEGY, &AttributeData::GetUInt16Value, strategy) &&
                                 MemoryManager::IsValidMemoryStrategy(strategy))
                                    ? strategy
                                    : MemoryManager::GetProcessMemoryStrategy();

            uint64_t limitMiB = 0;
            // A limit of 0, or one too large to express in bytes, gives the default of 2 GiB
            // instead of being cut to the nearest valid value.
            settings.maximumMemorySize =
                (ReadProperty(DAZ_DRIVER_PROP_MEM_LIMIT, &AttributeData::GetUIntNativeValue, limitMiB) &&
                 (1 <= limitMiB) && (limitMiB <= MAX_LIMIT_MIB))
                    ? limitMiB * MIB
                    : DEFAULT_LIMIT;

            // Strategy 1 keeps 100 percent, which puts the threshold at the limit itself, and the
            // property is not even read.
            uint64_t percent = 100;
            if (1 != settings.strategy)
            {
                uint16_t configured = 0;
                percent =
                    ReadProperty(DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, &AttributeData::GetUInt16Value, configured)
                        ? configured
                        : DEFAULT_THRESHOLD_PERCENT;
            }
            // The product can pass 64 bits for the largest limits.
            settings.lowMemoryThreshold =
                (percent >= 100)
                    ? settings.maximumMemorySize
                    : static_cast<uint64_t>(static_cast<unsigned __int128>(settings.maximumMemorySize) * percent / 100);

            settings.swapFileLimit = 0;
            uint64_t swapMiB = 0;
            if ((1 != settings.strategy) &&
                ReadProperty(DAZ_DRIVER_PROP_MEM_SWAP_DISK_LIMIT, &AttributeData::GetUIntNativeValue, swapMiB))
            {
                // A count too large for 64 bits becomes the highest possible limit, where a plain
                // product would wrap round to a small one.
                settings.swapFileLimit = (swapMiB > UINT64_MAX / MIB) ? UINT64_MAX : swapMiB * MIB;
            }
            return settings;
        }

        // The caller receives a manager made with new, built from the properties as they stand at
        // this moment.
        MemoryManager* MemoryManagerSingleton::DoCreateInstance()
        {
            Settings const settings = ReadSettings();
            // The swap limit may be refused; then nothing else has changed.
            SwapFile::SetSwapFileLimit(settings.swapFileLimit);
            MemoryManager::SetProcessMemoryStrategy(settings.strategy);
            return new MemoryManager(settings.maximumMemorySize, settings.lowMemoryThreshold);
        }
    }
}

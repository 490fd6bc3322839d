#ifndef KADRO_ODBC_ATTRIBUTES_ATTRIBUTENUMBER_H
#define KADRO_ODBC_ATTRIBUTES_ATTRIBUTENUMBER_H

#include "Support/AttributeData.h"

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        /// An attribute or property value as an unsigned number, whatever its integer kind (signed
        /// kinds sign-extended); 0 for a missing value and for a text or pointer. Each kind is read
        /// through its own getter: the native getters refuse 16-bit values.
        inline uint64_t AttributeNumber(Support::AttributeData const* in_value)
        {
            if (nullptr == in_value)
            {
                return 0;
            }
            switch (in_value->GetType())
            {
            case Support::ATTR_INT16:
                return static_cast<uint64_t>(static_cast<int64_t>(in_value->GetInt16Value()));
            case Support::ATTR_INT32:
                return static_cast<uint64_t>(static_cast<int64_t>(in_value->GetInt32Value()));
            case Support::ATTR_INT_NATIVE:
                return static_cast<uint64_t>(in_value->GetIntNativeValue());
            case Support::ATTR_UINT16:
                return in_value->GetUInt16Value();
            case Support::ATTR_UINT32:
                return in_value->GetUInt32Value();
            case Support::ATTR_UINT_NATIVE:
                return in_value->GetUIntNativeValue();
            default:
                return 0;
            }
        }
    }
}

#endif

#ifndef KADRO_ODBC_ATTRIBUTES_ATTRIBUTEERRORS_H
#define KADRO_ODBC_ATTRIBUTES_ATTRIBUTEERRORS_H

// The errors and the warning that the connection and statement stores share.

#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/IWarningListener.h"
#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// HY092 "InvalidAttrIdent" with the identifier in decimal.
        inline Support::ErrorException InvalidAttrIdent(int in_attribute)
        {
            return Support::ErrorException(
                Support::DIAG_INVALID_ATTR_OPT_IDENT, Support::ODBC_ERROR, Support::kadro_wstring("InvalidAttrIdent"),
                std::vector<Support::kadro_wstring>{Support::kadro_wstring(std::to_string(in_attribute).c_str())});
        }

        /// HY024 "InvalidAttrVal".
        inline Support::ErrorException InvalidAttrVal()
        {
            return Support::ErrorException(Support::DIAG_INVALID_ATTR_VAL, Support::ODBC_ERROR,
                                           Support::kadro_wstring("InvalidAttrVal"));
        }

        /// HYC00 "FeatureNotImplemented": a value ODBC defines for an optional feature this
        /// driver lacks.
        inline Support::ErrorException FeatureNotImplemented()
        {
            return Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                           Support::kadro_wstring("FeatureNotImplemented"));
        }

        /// 01S02 "OptAttrValChangedWarn": the value was not taken as given.
        inline void PostValueChanged(Support::IWarningListener* in_listener)
        {
            if (nullptr != in_listener)
            {
                in_listener->PostWarning(Support::DIAG_01S02, Support::ODBC_ERROR,
                                         Support::kadro_wstring("OptAttrValChangedWarn"), -1, -1);
            }
        }

        /// The value of an integer attribute widened to 64 bits whatever its kind.
        inline uint64_t WidenedValue(Support::AttributeData const& in_value)
        {
            switch (in_value.GetType())
            {
            case Support::ATTR_INT16:
                return static_cast<uint64_t>(static_cast<int64_t>(in_value.GetInt16Value()));
            case Support::ATTR_UINT16:
                return in_value.GetUInt16Value();
            case Support::ATTR_INT32:
                return static_cast<uint64_t>(static_cast<int64_t>(in_value.GetInt32Value()));
            case Support::ATTR_UINT32:
                return in_value.GetUInt32Value();
            case Support::ATTR_INT_NATIVE:
                return static_cast<uint64_t>(in_value.GetIntNativeValue());
            case Support::ATTR_UINT_NATIVE:
                return in_value.GetUIntNativeValue();
            case Support::ATTR_POINTER:
                return in_value.GetPointerValue();
            default:
                return 0;
            }
        }
    }
}

#endif

/*
 * Opens ICU converters and turns ICU failures into the library's own exceptions. OpenICUConverter
 * either returns a usable converter, which the caller must close with ucnv_close, or reports the
 * encoding through ThrowICUCreateUConverterErr. ThrowICUConvError serves failures during a
 * conversion, and neither throwing function returns.
 */
#include "ICUConverterErrors.h"

#include "Support/ICUUtils.h"
#include "Support/KadroThrow.h"

#include <unicode/ucnv.h>

#include <vector>

namespace Kadro
{
    namespace Support
    {
        void ThrowICUConvError(UErrorCode in_status)
        {
            std::vector<kadro_wstring> params;
            params.push_back(NumberConverter::ConvertInt32ToWString(static_cast<int>(in_status)));
            params.push_back(kadro_wstring(u_errorName(in_status)));
            KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("ICUConvError"), params));
        }

        void ThrowICUCreateUConverterErr(EncodingType in_encoding)
        {
            char const* name = ICUUtils::GetEncoding(in_encoding);
            // A null name becomes empty text, so that reporting an unknown encoding does not
            // itself fail.
            std::vector<kadro_wstring> params(1, kadro_wstring(nullptr != name ? name : ""));
            KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("ICUCreateUConverterErr"), params));
        }

        UConverter* OpenICUConverter(EncodingType in_encoding)
        {
            UErrorCode status = U_ZERO_ERROR;
            UConverter* converter = ucnv_open(ICUUtils::GetEncoding(in_encoding), &status);
            // An ambiguous alias is accepted, but other warnings count as failure.
            if ((nullptr == converter) || ((U_ZERO_ERROR != status) && (U_AMBIGUOUS_ALIAS_WARNING != status)))
            {
                // A warning can come with an open converter, which would leak if it were not
                // closed before the throw.
                if (nullptr != converter)
                {
                    ucnv_close(converter);
                }
                ThrowICUCreateUConverterErr(in_encoding);
            }
            return converter;
        }
    }
}

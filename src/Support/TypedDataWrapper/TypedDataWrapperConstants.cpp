/*
 * Builds the text constants for SQL type names, local type names and length or precision labels.
 * Each is a string object made at load from a narrow literal by one helper, with two header lists
 * driving the type names. Initialisation order across source files is not fixed, so static
 * initialisers elsewhere must not read them.
 */
#include "Support/TypedDataWrapper/TypedDataWrapperConstants.h"

// Defined in the order they are built at load (one unit: definition order is construction order).

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            kadro_wstring TdwConstantText(const char* in_text)
            {
                return kadro_wstring(reinterpret_cast<const unsigned char*>(in_text), -3, ENC_UTF_8);
            }
        }

        const kadro_wstring EMPTY_WSTR = TdwConstantText("");
        const kadro_wstring SINGLE_QUOTE_WSTR = TdwConstantText("'");
        const kadro_wstring BINARY_LITERAL_PREFIX_WSTR = TdwConstantText("0x");

// A list entry X becomes TN_X with the text "SQL_X"; the LTN_ macro below leaves the prefix out.
#define KADRO_TDW_DEFINE_TN(name) const kadro_wstring TN_##name = TdwConstantText("SQL_" #name);
        KADRO_TDW_ODBC_TYPE_NAMES(KADRO_TDW_DEFINE_TN)
#undef KADRO_TDW_DEFINE_TN

        const kadro_wstring TN_UNKNOWN = TdwConstantText("UNKNOWN");

#define KADRO_TDW_DEFINE_LTN(name) const kadro_wstring LTN_##name = TdwConstantText(#name);
        KADRO_TDW_LOCAL_TYPE_NAMES(KADRO_TDW_DEFINE_LTN)
#undef KADRO_TDW_DEFINE_LTN

        const kadro_wstring CP_LENGTH = TdwConstantText("length");
        const kadro_wstring CP_MAX_LENGTH = TdwConstantText("max length");
        const kadro_wstring CP_PREC_SCALE = TdwConstantText("precision,scale");
        const kadro_wstring CP_PRECISION = TdwConstantText("precision");
    }
}

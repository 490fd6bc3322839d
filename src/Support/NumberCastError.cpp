// The number-cast error of the checked integer casts.

#include "Support/NumberConverter.h"

#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <cstring>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace Impl
        {
            namespace
            {
                // Replaces a null pointer with a literal before strlen runs, because strlen needs
                // a valid pointer. A missing text therefore becomes a parameter instead of a crash
                // on the error path.
                kadro_wstring NarrowParameter(char const* in_text)
                {
                    char const* text = in_text ? in_text : "";
                    return kadro_wstring(reinterpret_cast<unsigned char const*>(text), static_cast<int>(strlen(text)),
                                         kadro_wstring::s_appCharEncoding);
                }
            }

            // Has no normal return: it ends in a throw, so code after a call to it is not reached.
            // The trace comes before the strings are built, so the failure is recorded even if
            // building them runs out of memory.
            void ThrowNumberCastException(char const* in_functionName, int in_line, char const* in_sourceValue,
                                          char const* in_sourceType, char const* in_destinationType,
                                          char const* in_fileName, char const* in_failedCheck)
            {
                if (kadro_trace_mode)
                    kadro_trace(1, in_functionName, in_fileName, in_line,
                                "The cast failed: source value: (%s), source type: (%s), destination type: (%s). "
                                "Failed Check: (%s).",
                                in_sourceValue, in_sourceType, in_destinationType, in_failedCheck);
                std::vector<kadro_wstring> parameters;
                // The vector carries no names, so a value is known only by its position: source
                // value, source type, destination type, check, function, line, file. Keep this
                // order when adding one.
                parameters.push_back(NarrowParameter(in_sourceValue));
                parameters.push_back(NarrowParameter(in_sourceType));
                parameters.push_back(NarrowParameter(in_destinationType));
                parameters.push_back(NarrowParameter(in_failedCheck));
                parameters.push_back(NarrowParameter(in_functionName));
                // The temporary string lives until the end of the full expression, so its c_str()
                // is valid throughout the call.
                parameters.push_back(NarrowParameter(std::to_string(in_line).c_str()));
                parameters.push_back(NarrowParameter(in_fileName));
                throw ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("NumberCastError"), parameters,
                                     -1, -1);
            }
        }
    }
}

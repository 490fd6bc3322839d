/*
 * Macros that build an exception in place and hand it to KDTHROW, with names qualified from the
 * global namespace so that they expand the same way in any scope.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWTHROW_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWTHROW_H

// How the typed values raise their failures: a support error kind with its parameters, or the
// invalid-argument form (argument name, source unit, source line). KDTHROW traces each throw.

#include "Support/KadroThrow.h"
#include "Support/LocalizableStringVecBuilder.h"
#include "Support/NumberConverter.h"
#include "Support/SupportException.h"

#include <vector>

// The type argument is used unqualified, so its enumerator must be visible at the call. The
// remaining arguments become the vector's initializer list; with none, the vector is empty.
#define TDW_THROW_SUPPORT(type, ...)                                                                                   \
    KDTHROW(::Kadro::Support::SupportException(::Kadro::Support::SupportError(type),                                   \
                                               std::vector<::Kadro::Support::LocalizableString>{__VA_ARGS__}))

// __LINE__ expands where the macro is used, so the number reported is the caller's line. The three
// parameters are added in the order name, unit, line.
#define TDW_THROW_INVALID_ARG(name, unit)                                                                              \
    KDTHROW(::Kadro::Support::InvalidArgumentException(                                                                \
        ::Kadro::Support::SupportError(::Kadro::Support::KD_ERR_INVALID_ARG_PARAM),                                    \
        ::Kadro::Support::LocalizableStringVecBuilder(3)                                                               \
            .AddParameter(::Kadro::Support::kadro_wstring(name))                                                       \
            .AddParameter(::Kadro::Support::kadro_wstring(unit))                                                       \
            .AddParameter(::Kadro::Support::NumberConverter::ConvertIntNativeToWString(__LINE__))                      \
            .GetParameters()))

#endif

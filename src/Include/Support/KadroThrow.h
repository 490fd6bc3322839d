#ifndef KADRO_SUPPORT_KADROTHROW_H
#define KADRO_SUPPORT_KADROTHROW_H

// Throw sites: every throw announces itself on the trace ("Throwing: %s" with the throw
// expression's text, then a stack trace) before the exception is built.

#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"
#include "Support/KadroAssert.h"
#include "Support/LocalizableDiagnosticBuilder.h"
#include "Support/LocalizableStringVecBuilder.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"
#include "Support/SupportException.h"

#define KDTHROW(ex)                                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if (kadro_trace_mode)                                                                                          \
        {                                                                                                              \
            kadro_trace(1, __func__, __FILE__, __LINE__, "Throwing: %s", #ex);                                         \
            if (kadro_trace_mode)                                                                                      \
            {                                                                                                          \
                kadro_tstack(1, __func__, __FILE__, __LINE__);                                                         \
            }                                                                                                          \
        }                                                                                                              \
        throw ex;                                                                                                      \
    } while (0)

// Function and file names are narrow text in the application's encoding.
#define KDN_NARROW_PARAM(text) (text), -3, ::Kadro::Support::kadro_wstring::s_appCharEncoding
#define KDN_LINE_PARAM(line) ::Kadro::Support::NumberConverter::ConvertIntNativeToWString(line)

// Each shorthand copies the parameter vector out of its builder.
#define KDN_LOCALIZABLE_STRING_VEC1(p1)                                                                                \
    (std::vector<::Kadro::Support::LocalizableString>(                                                                 \
        ::Kadro::Support::LocalizableStringVecBuilder(1).AddParameter(p1).GetParameters()))
#define KDN_LOCALIZABLE_STRING_VEC2(p1, p2)                                                                            \
    (std::vector<::Kadro::Support::LocalizableString>(                                                                 \
        ::Kadro::Support::LocalizableStringVecBuilder(2).AddParameter(p1).AddParameter(p2).GetParameters()))
#define KDN_LOCALIZABLE_STRING_VEC3(p1, p2, p3)                                                                        \
    (std::vector<::Kadro::Support::LocalizableString>(::Kadro::Support::LocalizableStringVecBuilder(3)                 \
                                                          .AddParameter(p1)                                            \
                                                          .AddParameter(p2)                                            \
                                                          .AddParameter(p3)                                            \
                                                          .GetParameters()))

#define KDN_LOCALIZABLE_DIAG(comp, key)                                                                                \
    (::Kadro::Support::LocalizableDiagnostic((comp), (key), std::vector<::Kadro::Support::LocalizableString>()))
#define KDN_LOCALIZABLE_DIAG1(comp, key, p1)                                                                           \
    (::Kadro::Support::LocalizableDiagnostic((comp), (key), KDN_LOCALIZABLE_STRING_VEC1(p1)))
#define KDN_LOCALIZABLE_DIAG2(comp, key, p1, p2)                                                                       \
    (::Kadro::Support::LocalizableDiagnostic((comp), (key), KDN_LOCALIZABLE_STRING_VEC2(p1, p2)))
#define KDN_LOCALIZABLE_DIAG3(comp, key, p1, p2, p3)                                                                   \
    (::Kadro::Support::LocalizableDiagnostic((comp), (key), KDN_LOCALIZABLE_STRING_VEC3(p1, p2, p3)))
#define KDN_LOCALIZABLE_DIAG4(comp, key, p1, p2, p3, p4)                                                               \
    (::Kadro::Support::LocalizableDiagnostic((comp), (key),                                                            \
                                             ::Kadro::Support::LocalizableStringVecBuilder(4)                          \
                                                 .AddParameter(p1)                                                     \
                                                 .AddParameter(p2)                                                     \
                                                 .AddParameter(p3)                                                     \
                                                 .AddParameter(p4)                                                     \
                                                 .GetParameters()))
#define KDN_LOCALIZABLE_DIAG5(comp, key, p1, p2, p3, p4, p5)                                                           \
    (::Kadro::Support::LocalizableDiagnostic((comp), (key),                                                            \
                                             ::Kadro::Support::LocalizableStringVecBuilder(5)                          \
                                                 .AddParameter(p1)                                                     \
                                                 .AddParameter(p2)                                                     \
                                                 .AddParameter(p3)                                                     \
                                                 .AddParameter(p4)                                                     \
                                                 .AddParameter(p5)                                                     \
                                                 .GetParameters()))

/// A call in a state that forbids it: the function name, file name and line as parameters.
#define KDTHROWOPR()                                                                                                   \
    KDTHROW(::Kadro::Support::InvalidOperationException(                                                               \
        ::Kadro::Support::SupportError(::Kadro::Support::KD_ERR_INVALID_OPR),                                          \
        ::Kadro::Support::LocalizableStringVecBuilder(3)                                                               \
            .AddParameter(KDN_NARROW_PARAM(__func__))                                                                  \
            .AddParameter(KDN_NARROW_PARAM(__FILE__))                                                                  \
            .AddParameter(KDN_LINE_PARAM(__LINE__))                                                                    \
            .GetParameters()))

/// The same with an explicit operation name in place of the function name.
#define KDTHROWOPR_NAMED(name)                                                                                         \
    KDTHROW(::Kadro::Support::InvalidOperationException(                                                               \
        ::Kadro::Support::SupportError(::Kadro::Support::KD_ERR_INVALID_OPR),                                          \
        ::Kadro::Support::LocalizableStringVecBuilder(3)                                                               \
            .AddParameter(KDN_NARROW_PARAM(name))                                                                      \
            .AddParameter(KDN_NARROW_PARAM(__FILE__))                                                                  \
            .AddParameter(KDN_LINE_PARAM(__LINE__))                                                                    \
            .GetParameters()))

/// A bad argument: the file name and line as parameters.
#define KDTHROWARG()                                                                                                   \
    KDTHROW(::Kadro::Support::InvalidArgumentException(                                                                \
        ::Kadro::Support::SupportError(::Kadro::Support::KD_ERR_INVALID_ARG),                                          \
        ::Kadro::Support::LocalizableStringVecBuilder(2)                                                               \
            .AddParameter(KDN_NARROW_PARAM(__FILE__))                                                                  \
            .AddParameter(KDN_LINE_PARAM(__LINE__))                                                                    \
            .GetParameters()))

/// A bad named argument: the argument's name, the file name and line as parameters.
#define KDTHROWARGPARAM(argName)                                                                                       \
    KDTHROW(::Kadro::Support::InvalidArgumentException(                                                                \
        ::Kadro::Support::SupportError(::Kadro::Support::KD_ERR_INVALID_ARG_PARAM),                                    \
        ::Kadro::Support::LocalizableStringVecBuilder(3)                                                               \
            .AddParameter(argName)                                                                                     \
            .AddParameter(KDN_NARROW_PARAM(__FILE__))                                                                  \
            .AddParameter(KDN_LINE_PARAM(__LINE__))                                                                    \
            .GetParameters()))

#endif

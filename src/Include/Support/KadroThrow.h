#ifndef KADRO_SUPPORT_KADROTHROW_H
#define KADRO_SUPPORT_KADROTHROW_H

// Throw sites: every throw announces itself on the trace ("Throwing: %s" with the throw
// expression's text, then a stack trace, at the site's function, file and line) before the
// exception is built. KDRAISE(Type, arguments...) is the one way to raise: it builds a Type from
// any number of arguments; KDTHROW(expression) throws an exception already written out and
// announces it the same way.
//
// Message parameters of any number and kind are built by two templates,
// MakeLocalizableStringVec and MakeLocalizableDiagnostic; the fixed-arity names below
// are one-line forwards to them. Because the forwards are macros, the text a throw site
// traces still names them as written.

#include "Support/KadroAssert.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/LocalizableStringVecBuilder.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"
#include "Support/SupportException.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

#include <utility>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// The message parameters, in order; each is anything LocalizableStringVecBuilder::AddParameter
        /// takes in one argument (wide or narrow string, LocalizableString, NarrowParameter).
        template <typename... Params>
        std::vector<LocalizableString> MakeLocalizableStringVec(Params const&... in_params)
        {
            LocalizableStringVecBuilder builder(sizeof...(in_params));
            (builder.AddParameter(in_params), ...);
            return builder.GetParameters();
        }

        /// Where a throw is written.
        struct ThrowSite
        {
            char const* function;
            char const* file;
            int line;
        };

        /// The trace's record of a throw: its text, then the stack, when tracing is on.
        inline void AnnounceThrow(ThrowSite const& in_site, char const* in_text)
        {
            if (kadro_trace_mode)
            {
                kadro_trace(1, in_site.function, in_site.file, in_site.line, "Throwing: %s", in_text);
                if (kadro_trace_mode)
                {
                    kadro_tstack(1, in_site.function, in_site.file, in_site.line);
                }
            }
        }

        /// Announces the throw at in_site, then throws an Exception built from the arguments.
        template <class Exception, class... Args>
        [[noreturn]] void RaiseAt(ThrowSite const& in_site, char const* in_text, Args&&... in_args)
        {
            AnnounceThrow(in_site, in_text);
            throw Exception(std::forward<Args>(in_args)...);
        }

        /// A diagnostic of a component and message key with the given parameters.
        template <typename... Params>
        LocalizableDiagnostic MakeLocalizableDiagnostic(int in_componentId, kadro_wstring const& in_key,
                                                        Params const&... in_params)
        {
            return LocalizableDiagnostic(in_componentId, in_key, MakeLocalizableStringVec(in_params...));
        }
    }
}

#define KD_THROW_SITE (::Kadro::Support::ThrowSite{__func__, __FILE__, __LINE__})

/// Throws Exception(arguments...), announced with the site and the call's text.
#define KDRAISE(Exception, ...)                                                                                        \
    ::Kadro::Support::RaiseAt<Exception>(KD_THROW_SITE, #Exception "(" #__VA_ARGS__ ")", ##__VA_ARGS__)

/// Throws an exception written out in full, announced with the site and the expression's text.
#define KDTHROW(ex)                                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        ::Kadro::Support::AnnounceThrow(KD_THROW_SITE, #ex);                                                           \
        throw ex;                                                                                                      \
    } while (0)

// Function and file names are narrow text in the application's encoding.
#define KDN_NARROW_PARAM(text) (::Kadro::Support::NarrowParameter{(text)})
#define KDN_LINE_PARAM(line) ::Kadro::Support::NumberConverter::ConvertIntNativeToWString(line)

#define KDN_LOCALIZABLE_STRING_VEC1(p1) (::Kadro::Support::MakeLocalizableStringVec((p1)))
#define KDN_LOCALIZABLE_STRING_VEC2(p1, p2) (::Kadro::Support::MakeLocalizableStringVec((p1), (p2)))
#define KDN_LOCALIZABLE_STRING_VEC3(p1, p2, p3) (::Kadro::Support::MakeLocalizableStringVec((p1), (p2), (p3)))

#define KDN_LOCALIZABLE_DIAG(comp, key) (::Kadro::Support::MakeLocalizableDiagnostic((comp), (key)))
#define KDN_LOCALIZABLE_DIAG1(comp, key, p1) (::Kadro::Support::MakeLocalizableDiagnostic((comp), (key), (p1)))
#define KDN_LOCALIZABLE_DIAG2(comp, key, p1, p2)                                                                       \
    (::Kadro::Support::MakeLocalizableDiagnostic((comp), (key), (p1), (p2)))
#define KDN_LOCALIZABLE_DIAG3(comp, key, p1, p2, p3)                                                                   \
    (::Kadro::Support::MakeLocalizableDiagnostic((comp), (key), (p1), (p2), (p3)))
#define KDN_LOCALIZABLE_DIAG4(comp, key, p1, p2, p3, p4)                                                               \
    (::Kadro::Support::MakeLocalizableDiagnostic((comp), (key), (p1), (p2), (p3), (p4)))
#define KDN_LOCALIZABLE_DIAG5(comp, key, p1, p2, p3, p4, p5)                                                           \
    (::Kadro::Support::MakeLocalizableDiagnostic((comp), (key), (p1), (p2), (p3), (p4), (p5)))

/// A call in a state that forbids it: the function name, file name and line as parameters.
#define KDTHROWOPR() KDTHROWOPR_NAMED(__func__)

/// The same with an explicit operation name in place of the function name.
#define KDTHROWOPR_NAMED(name)                                                                                         \
    KDTHROW(::Kadro::Support::InvalidOperationException(                                                               \
        ::Kadro::Support::SupportError(::Kadro::Support::KD_ERR_INVALID_OPR),                                          \
        KDN_LOCALIZABLE_STRING_VEC3(KDN_NARROW_PARAM(name), KDN_NARROW_PARAM(__FILE__), KDN_LINE_PARAM(__LINE__))))

/// A bad argument: the file name and line as parameters.
#define KDTHROWARG()                                                                                                   \
    KDTHROW(::Kadro::Support::InvalidArgumentException(                                                                \
        ::Kadro::Support::SupportError(::Kadro::Support::KD_ERR_INVALID_ARG),                                          \
        KDN_LOCALIZABLE_STRING_VEC2(KDN_NARROW_PARAM(__FILE__), KDN_LINE_PARAM(__LINE__))))

/// A bad named argument: the argument's name, the file name and line as parameters.
#define KDTHROWARGPARAM(argName)                                                                                       \
    KDTHROW(::Kadro::Support::InvalidArgumentException(                                                                \
        ::Kadro::Support::SupportError(::Kadro::Support::KD_ERR_INVALID_ARG_PARAM),                                    \
        KDN_LOCALIZABLE_STRING_VEC3((argName), KDN_NARROW_PARAM(__FILE__), KDN_LINE_PARAM(__LINE__))))

#endif

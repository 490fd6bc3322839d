/*
 * Wraps either plain text or an existing implementation object in one handle; the second
 * constructor, on which LocalizableDiagnostic builds, asserts that its implementation is not null.
 */
#include "Support/LocalizableString.h"

#include "Support/KadroAssert.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace Support
    {
        LocalizableString::LocalizableString(kadro_wstring const& in_text) : m_impl(new Impl(in_text)) {}

        LocalizableString::LocalizableString(ImplPtr in_impl) : m_impl(in_impl)
        {
            KD_ASSERT(!m_impl.IsNull());
        }

        LocalizableString::~LocalizableString() {}

        bool LocalizableString::IsLocalizedDiagnostic() const
        {
            return false;
        }
    }
}

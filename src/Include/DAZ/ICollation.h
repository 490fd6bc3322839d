#ifndef KADRO_DAZ_ICOLLATION_H
#define KADRO_DAZ_ICOLLATION_H

#include "DAZ/ICollator.h"
#include "DAZ/IHasher.h"
#include "DAZ/ILikeMatcher.h"
#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/ThreadSafeSharedObject.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// How character values of a column are compared, matched against LIKE patterns and
        /// hashed. Immutable and shared by reference count between threads; the workers it makes
        /// belong to their caller and serve one thread at a time.
        class ICollation : public Support::ThreadSafeSharedObject
        {
        public:
            /// The same kind of collation.
            virtual bool IsEqual(ICollation const& in_other) const = 0;
            virtual Support::kadro_wstring const& GetCollationName() const = 0;
            virtual Support::TDWGuid const& GetTypeID() const = 0;

            virtual Support::AutoPtr<ICollator> CreateCollator(Support::EncodingType in_encoding) const = 0;

            /// Pattern, escape (empty: none) and values are in in_encoding. Throws 22019 or 22025
            /// for a bad escape.
            virtual Support::AutoPtr<ILikeMatcher> CreateLikeMatcher(unsigned char const* in_pattern,
                                                                     uint32_t in_patternLength,
                                                                     unsigned char const* in_escape,
                                                                     uint32_t in_escapeLength,
                                                                     Support::EncodingType in_encoding) const = 0;

            virtual Support::AutoPtr<Support::IHasher> CreateHasher(Support::EncodingType in_encoding) const = 0;
        };
    }
}

#endif

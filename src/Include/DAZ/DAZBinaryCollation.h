#ifndef KADRO_DAZ_DAZBINARYCOLLATION_H
#define KADRO_DAZ_DAZBINARYCOLLATION_H

#include "DAZ/ICollation.h"

namespace Kadro
{
    namespace DAZ
    {
        /// "BINARY": values compare, match and hash as the bytes of their encoding after trailing
        /// spaces and tabs are dropped; no linguistic order, no case folding.
        class DAZBinaryCollation : public ICollation
        {
        public:
            /// True exactly when the other's type identifier is the binary collation's.
            bool IsEqual(ICollation const& in_other) const override;
            Support::kadro_wstring const& GetCollationName() const override;
            Support::TDWGuid const& GetTypeID() const override;

            Support::AutoPtr<ICollator> CreateCollator(Support::EncodingType in_encoding) const override;
            Support::AutoPtr<ILikeMatcher> CreateLikeMatcher(unsigned char const* in_pattern, uint32_t in_patternLength,
                                                             unsigned char const* in_escape, uint32_t in_escapeLength,
                                                             Support::EncodingType in_encoding) const override;
            Support::AutoPtr<Support::IHasher> CreateHasher(Support::EncodingType in_encoding) const override;

            /// "2AD49772-9E07-4671-8B5E-957A00EA36C7".
            static Support::TDWGuid const& TypeID();
            /// "BINARY".
            static Support::kadro_wstring const& Name();
        };
    }
}

#endif

/*
 * Describes the collation that compares text by its bytes, and creates the objects that do the
 * work for one encoding: a collator, a LIKE matcher and a hasher. Collator and hasher both drop
 * trailing blanks with a right trimmer for that encoding, so that values which compare as equal
 * are also hashed from equal bytes. One identifier and one name serve all instances.
 */
#include "DAZ/DAZBinaryCollation.h"

#include "Collation/DAZBinaryCollator.h"
#include "Collation/Like/DAZBinaryLikeHelper.h"
#include "Collation/Like/DAZBinaryLikeMatcher.h"

#include "DAZ/DAZBinaryHasher.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        TDWGuid const& DAZBinaryCollation::TypeID()
        {
            // Static so that collations made by other static initialisers find it built.
            static TDWGuid const s_typeId("2AD49772-9E07-4671-8B5E-957A00EA36C7", true);
            return s_typeId;
        }

        kadro_wstring const& DAZBinaryCollation::Name()
        {
            // Static for the same reason as the type identifier.
            static kadro_wstring const s_name("BINARY");
            return s_name;
        }

        // Only the type identifiers are compared, so two separate binary collation objects are
        // equal.
        bool DAZBinaryCollation::IsEqual(ICollation const& in_other) const
        {
            return in_other.GetTypeID() == TypeID();
        }

        kadro_wstring const& DAZBinaryCollation::GetCollationName() const
        {
            return Name();
        }

        TDWGuid const& DAZBinaryCollation::GetTypeID() const
        {
            return TypeID();
        }

        AutoPtr<ICollator> DAZBinaryCollation::CreateCollator(EncodingType in_encoding) const
        {
            return AutoPtr<ICollator>(new DAZBinaryCollator(in_encoding));
        }

        AutoPtr<ILikeMatcher> DAZBinaryCollation::CreateLikeMatcher(unsigned char const* in_pattern,
                                                                    uint32_t in_patternLength,
                                                                    unsigned char const* in_escape,
                                                                    uint32_t in_escapeLength,
                                                                    EncodingType in_encoding) const
        {
            DAZBinaryLikeHelper::Bytes multiple;
            DAZBinaryLikeHelper::Bytes single;
            DAZBinaryLikeHelper::Bytes space;
            int32_t codeUnitSize = 0;
            // Has to run before the parsing below, which needs the wildcards and the code unit
            // size filled in here.
            DAZBinaryLikeHelper::IntializeEncoding(in_encoding, multiple, single, space, codeUnitSize);
            LikeMetaCharList runs;
            DAZBinaryLikeHelper::Bytes pattern;
            // pattern comes back as a copy without its escape characters, and the positions in
            // runs are byte offsets into that copy, so the matcher needs both from the same call.
            // A bad escape throws here, before a matcher exists.
            DAZBinaryLikeHelper::ParsePatternAndEscapeStrings(in_pattern, in_patternLength, in_escape, in_escapeLength,
                                                              runs, pattern, multiple, single, codeUnitSize,
                                                              in_encoding);
            return AutoPtr<ILikeMatcher>(new DAZBinaryLikeMatcher(in_encoding, pattern, runs, space, codeUnitSize));
        }

        AutoPtr<IHasher> DAZBinaryCollation::CreateHasher(EncodingType in_encoding) const
        {
            // The trimming hasher is needed because the collator treats "ab" and "ab " as equal;
            // hashing the untrimmed bytes would tell them apart.
            return AutoPtr<IHasher>(new DAZBinaryHasherWithRightTrimmer(in_encoding));
        }
    }
}

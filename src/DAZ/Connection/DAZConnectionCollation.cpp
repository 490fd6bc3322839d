/*
 * Builds the default collation sequence name by joining the database's wide-character encoding
 * name, an underscore and the default collation's own name.
 */
#include "DAZ/DAZConnection.h"

#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/ICollation.h"
#include "Support/SharedPtr.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        void DAZConnection::FindDefaultCollationSeq(kadro_wstring& out_sequence)
        {
            char const* encodingName = kadro_wstring::GetEncodingName(kadro_wstring::s_databaseWCharEncoding);
            kadro_wstring sequence((nullptr == encodingName) ? "" : encodingName);
            // A null encoding name has become an empty string by now, so the underscore is skipped
            // and the collation name stands alone.
            if (0 != sequence.GetLength())
            {
                sequence += kadro_wstring("_");
            }
            SharedPtr<ICollation> collation = DAZColumnMetadata::GetDefaultCollation();
            sequence += collation->GetCollationName();
            out_sequence = sequence;
        }
    }
}

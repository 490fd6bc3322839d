/*
 * Supplies a default-constructed string as the filter for a null catalog argument, ignoring both
 * parameters; all other behaviour comes from the base class.
 */
#include "Core/PGODBCSemantics.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        PGODBCSemantics::~PGODBCSemantics() {}

        kadro_wstring PGODBCSemantics::GetFilterForNullCatalog(DAZ::DAZMetadataTableID /*in_table*/,
                                                               DAZ::IStatement& /*in_statement*/)
        {
            return kadro_wstring();
        }
    }
}

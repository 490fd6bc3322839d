/*
 * Turns a column name into its zero-based position by a linear scan that asks one column after
 * another for its name.
 */
#include "Catalog/ColumnLookup.h"

#include "DAZ/DAZException.h"
#include "DAZ/IColumn.h"
#include "Support/KadroThrow.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        namespace Catalog
        {
            using Support::kadro_wstring;

            uint16_t FindColumnIndex(IColumns const& in_columns, kadro_wstring const& in_name)
            {
                uint16_t const count = in_columns.GetColumnCount();
                // One buffer serves the whole scan, so GetName() has to replace the previous name
                // in it.
                kadro_wstring name;
                for (uint16_t i = 0; i < count; ++i)
                {
                    in_columns.GetColumn(i)->GetName(name);
                    if (name == in_name)
                    {
                        return i;
                    }
                }
                // Also reached when there are no columns, since the loop body then never runs.
                KDTHROW(BadColumnException(Support::LocalizableDiagnostic(
                    Support::DAZ_ERROR, kadro_wstring("InvalidColumnName"), std::vector<kadro_wstring>{in_name})));
            }
        }
    }
}

#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_IBULKCONVERSIONLISTENER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_IBULKCONVERSIONLISTENER_H

// A conversion listener for many rows: the bulk converter advances its row register after
// every row, so every posted result belongs to the row the register shows.

#include "Support/TypedDataWrapper/ConversionResult.h"

namespace Kadro
{
    namespace Support
    {
        class IBulkConversionListener : public IConversionListener
        {
        public:
            /// The register holding the number of the row being converted.
            virtual unsigned long long& GetRowNumberSource() const = 0;

            /// Copies the value into the register.
            virtual void RegisterRowNumberSource(unsigned long long& in_value) = 0;

            /// Forgets what was recorded for the previous rows.
            virtual void Reset() = 0;
        };
    }
}

#endif

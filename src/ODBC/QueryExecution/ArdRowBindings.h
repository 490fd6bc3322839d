#ifndef KADRO_ODBC_QUERYEXECUTION_ARDROWBINDINGS_H
#define KADRO_ODBC_QUERYEXECUTION_ARDROWBINDINGS_H

#include "QueryExecution/ForwardOnlyCursor.h"

namespace Kadro
{
    namespace ODBC
    {
        class AppDescriptor;

        /// Fills the bindings the cursor reads at each fetch from an application row descriptor:
        /// per column its C type, data pointer, buffer length, length and indicator pointers and change
        /// counter, and the header's bind offset pointer and bind type. The caller holds the
        /// descriptor's lock.
        void ReadRowBindings(AppDescriptor const& in_ard, RowBindings& out_bindings);

        /// The 16-byte descriptor identity folded into the cursor's 64-bit one.
        uint64_t FoldDescriptorIdentity(double const* in_identity);
    }
}

#endif

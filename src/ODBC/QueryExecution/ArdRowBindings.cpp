/*
 * Copies what an application row descriptor binds into the plain structure the cursor reads at
 * fetch time. The header gives offset pointer, bind type and folded identity; the records then
 * fill one entry per column.
 */
#include "QueryExecution/ArdRowBindings.h"

#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DescriptorRecord.h"

#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"

#include <cstring>

namespace Kadro
{
    namespace ODBC
    {
        uint64_t FoldDescriptorIdentity(double const* in_identity)
        {
            // Copying the bytes keeps the bit patterns of the two doubles; a numeric conversion
            // would change them.
            uint64_t words[2] = {0, 0};
            std::memcpy(words, in_identity, sizeof(words));
            // Both halves count: identities are random 16-byte values.
            return words[0] ^ (words[1] * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL);
        }

        void ReadRowBindings(AppDescriptor const& in_ard, RowBindings& out_bindings)
        {
            DescriptorHeader const& header = in_ard.GetHeader();
            out_bindings.bindOffsetPtr = header.GetBindOffsetPtr();
            out_bindings.bindType = header.GetBindType();
            out_bindings.identity = FoldDescriptorIdentity(in_ard.GetIdentity());

            size_t const tableSize = in_ard.GetRecordTableSize();
            // Record 0 is no data column, so a table of 4 records gives 3 columns, and column 1
            // lands at index 0.
            size_t const columnCount = (tableSize > 1) ? tableSize - 1 : 0;
            if (0 == columnCount)
            {
                // Nothing bound (the SQLGetData case): no call into the vector.
                out_bindings.columns.clear();
                return;
            }
            out_bindings.columns.assign(columnCount, ColumnBinding());
            for (size_t column = 1; column <= columnCount; ++column)
            {
                uint16_t const number = static_cast<uint16_t>(column);
                AppDescriptorRecord* record = in_ard.GetRecordIfAny(number);
                if (nullptr == record)
                {
                    // The entry keeps its default values, so later columns still stand at their
                    // own index.
                    continue;
                }
                ColumnBinding& binding = out_bindings.columns[column - 1];
                // Taken before the data pointer is looked at, so an unbound record still carries
                // its counter.
                binding.changeCounter = in_ard.GetRecordChangeCounter(number);
                Support::SqlCData* cData = record->GetCData();
                if ((nullptr == cData) || (nullptr == cData->GetDataPtr()))
                {
                    // A record without a data pointer binds nothing.
                    continue;
                }
                binding.cType = record->GetCType();
                binding.data = cData->GetDataPtr();
                binding.bufferLength = static_cast<int64_t>(cData->GetMetadata()->GetOctetLength());
                binding.octetLength = record->GetOctetLengthPtr();
                binding.indicator = record->GetIndicatorPtr();
            }
        }
    }
}

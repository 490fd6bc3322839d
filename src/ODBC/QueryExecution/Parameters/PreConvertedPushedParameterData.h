#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PRECONVERTEDPUSHEDPARAMETERDATA_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PRECONVERTEDPUSHEDPARAMETERDATA_H

// Data-at-execution values collected before the run, converted as they arrive and read back in
// row order by the input iterator. One entry per parameter whose values the ODBC layer converts.

#include "Descriptor/ParamDescriptorStamp.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlData;
    }

    namespace ODBC
    {
        class Statement;

        class PreConvertedPushedParameterData
        {
        public:
            PreConvertedPushedParameterData(Statement& in_statement, unsigned short in_numParams);

            /// Empty again, with the entries the statement's bindings call for now (those of the
            /// last rebuild while the descriptors are unchanged since).
            void Rebuild(Statement& in_statement, unsigned short in_numParams);

            /// Null stands for the default value.
            void AddConvertedValue(unsigned short in_parameter, Support::SqlData* in_value);
            /// Joins a further piece to the value added last; a value that would pass 4 GiB - 1 bytes
            /// raises 54000 ("ParamValueTooLong") and keeps what it had.
            void AppendDataToPreviouslyAddedConvertedValue(unsigned short in_parameter, Support::SqlData& in_value);
            /// False for the default value.
            bool GetNextConvertedValue(unsigned short in_parameter, Support::SqlData& out_value);
            void SkipNextConvertedValue(unsigned short in_parameter);

            /// The parameter has an entry (its pushed values are converted by the ODBC layer).
            bool HasEntry(unsigned short in_parameter) const;
            /// The parameter has an entry holding at least one value.
            bool HasValues(unsigned short in_parameter) const;
            /// Every parameter has an entry: no value is pushed to the data store during the run.
            bool HasEveryEntry() const { return m_everyEntry; }

        private:
            struct Entry
            {
                std::vector<unsigned char> Data;
                size_t ReadIndex = 0;
                size_t LastValueStart = 0;
                std::optional<uint32_t> Length;
                /// Length before the first value: 0 (every value carries its own) for character
                /// and binary parameters.
                std::optional<uint32_t> FirstLength;
            };

            Entry& GetEntry(unsigned short in_parameter);
            bool ReadNext(unsigned short in_parameter, Support::SqlData* out_value);

            std::vector<std::optional<Entry>> m_entries;
            /// The descriptors the entries were made from.
            ParamDescriptorStamp m_shaped;
            bool m_everyEntry = false;
        };
    }
}

#endif

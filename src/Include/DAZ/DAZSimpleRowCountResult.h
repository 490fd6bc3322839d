#ifndef KADRO_DAZ_DAZSIMPLEROWCOUNTRESULT_H
#define KADRO_DAZ_DAZSIMPLEROWCOUNTRESULT_H

#include "DAZ/DAZRowCountResult.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// A row-count result holding one count; ROW_COUNT_UNKNOWN means no count is known.
        class DAZSimpleRowCountResult : public DAZRowCountResult
        {
        public:
            explicit DAZSimpleRowCountResult(uint64_t in_rowCount);
            ~DAZSimpleRowCountResult() override;

            bool HasRowCount() override;
            /// The count when it is known; else false with out_count untouched.
            bool GetRowCount(uint64_t& out_count) override;
            using DAZRowCountResult::GetRowCount;

            /// Known unless the count is ROW_COUNT_UNKNOWN.
            virtual void SetRowCount(uint64_t in_rowCount);
            virtual void SetRowCount(uint64_t in_rowCount, bool in_hasRowCount);

        private:
            uint64_t m_rowCount;
            bool m_hasRowCount;
        };
    }
}

#endif

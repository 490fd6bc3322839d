#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_MULTIROWSCONVERSIONLISTENER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_MULTIROWSCONVERSIONLISTENER_H

// The listener of one bound column during a bulk fetch: posts each conversion problem to the
// statement's diagnostics for its row and column, never throws, and remembers which rows had
// warnings and which had errors until the next Reset.

#include "Support/TypedDataWrapper/IBulkConversionListener.h"

#include <cstdint>
#include <set>

namespace Kadro
{
    namespace Support
    {
        class IWarningListener;

        class MultiRowsConversionListener : public IBulkConversionListener
        {
        public:
            /// in_column is the column's index: diagnostics name column in_column + 1. The row
            /// register and the warning listener are the caller's and must outlive the listener.
            MultiRowsConversionListener(unsigned short in_column, unsigned long long& io_rowNumberSource,
                                        IWarningListener& in_listener);
            ~MultiRowsConversionListener() override;

            void Post(const ConversionResult& in_result) override;
            unsigned long long& GetRowNumberSource() const override;
            void RegisterRowNumberSource(unsigned long long& in_value) override;
            void Reset() override;

            /// Records the current row as a warning row without posting anything.
            void OnWarning();

            const std::set<uint64_t>& GetRowsWithWarnings() const { return m_rowsWithWarnings; }
            const std::set<uint64_t>& GetRowsWithErrors() const { return m_rowsWithErrors; }

        protected:
            unsigned short GetColumnNumber() const { return m_columnNumber; }
            IWarningListener& GetWarningListener() const { return *m_warningListener; }

        private:
            MultiRowsConversionListener(const MultiRowsConversionListener&) = delete;
            MultiRowsConversionListener& operator=(const MultiRowsConversionListener&) = delete;

            unsigned short m_columnNumber;
            unsigned long long* m_rowNumberSource;
            IWarningListener* m_warningListener;
            std::set<uint64_t> m_rowsWithWarnings;
            std::set<uint64_t> m_rowsWithErrors;
        };
    }
}

#endif

#ifndef KADRO_SUPPORT_INTERVALPARSER_INTERVALPARSER_H
#define KADRO_SUPPORT_INTERVALPARSER_INTERVALPARSER_H

#include "Support/IntervalParserFacade.h"
#include "Support/kadro_wstring.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// A reentrant scanner and the generated LALR(1) parser over one text at a time.
        class IntervalParser
        {
        public:
            /// Raises ErrorException ("GenErr1") when the scanner cannot be created.
            IntervalParser();
            ~IntervalParser();

            bool Parse(char const* in_text, IntervalData& out_data);

            IntervalData* GetIntervalData() const;
            void* GetScanner() const { return m_scanner; }

            /// Called by the generated parser for a syntax error.
            void AddErrorMessage(char const* in_message);

        private:
            IntervalParser(IntervalParser const&) = delete;
            IntervalParser& operator=(IntervalParser const&) = delete;

            void CreateScanner();

            IntervalData* m_intervalData;
            void* m_scanner;
            void* m_scanBuffer;
            std::vector<kadro_wstring> m_errorMessages;
        };

        /// Raised inside the scanner instead of ending the process when it cannot go on (out of
        /// memory); never leaves IntervalParser.
        struct IntervalScannerFailure
        {
            char const* m_message;
        };

        namespace IntervalParserTesting
        {
            /// Makes scanner allocations on this thread fail after in_count more have succeeded;
            /// a negative count stops failing.
            void FailScannerAllocationsAfter(int in_count);
        }
    }
}

#endif

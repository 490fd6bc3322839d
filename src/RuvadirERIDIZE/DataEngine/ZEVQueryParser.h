#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVQUERYPARSER_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVQUERYPARSER_H

#include "Support/kadro_wstring.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// A light keyword scanner over one statement text: tells whether it is a single INSERT
        /// with a VALUES list of one row and where that row's brackets are (for the multi-row
        /// insert), and counts the statements in the text. String literals, quoted identifiers,
        /// bracketed names and comments are skipped. One thread at a time.
        class ZEVQueryParser
        {
        public:
            /// Reads keywords (runs of ASCII letters) and, on request, the punctuation "(", ")", ","
            /// and ";" of an upper-cased text, counting statements as it goes.
            class KeywordScanner
            {
            public:
                KeywordScanner();

                /// Scans in_text from position 0. The statement count and the recorded semicolon
                /// are kept.
                void SetText(Support::kadro_wstring const& in_text);

                /// The next keyword, or with in_punctuation also the next punctuation character or
                /// identifier. False at the end of the text.
                bool Next(std::string& out_token, bool in_punctuation);

                int32_t GetPosition() const { return m_position; }
                int32_t GetQueryCount() const { return m_count; }

                /// A count of 1 and no semicolon, as a new scanner.
                void ResetCount();

            private:
                Support::kadro_wstring m_text;
                int32_t m_position;
                int32_t m_lastSemicolon;
                int32_t m_count;
            };

            /// What the scanner skips, as an ICU pattern (free spacing, multi-line): quoted
            /// identifiers, E'' and '' strings, bracketed names, comments and any character but
            /// ASCII letters and "(),;". The scanner matches it by hand: ICU's backtracking runs
            /// out of stack on long literals and comments.
            static const char* const SKIP_PATTERN;

            /// The end of what SKIP_PATTERN matches at in_position (in_position itself when nothing).
            static int32_t Skip(Support::kadro_wstring const& in_text, int32_t in_position);

            ZEVQueryParser();
            ~ZEVQueryParser();

            ZEVQueryParser(ZEVQueryParser const&) = delete;
            ZEVQueryParser& operator=(ZEVQueryParser const&) = delete;

            /// Analyses the text; every mark, position and the count describe this text alone.
            void ProcessStatement(Support::kadro_wstring const& in_text);

            bool IsInsertWithValuesStatement() const { return m_isInsertWithValues; }
            bool IsInsertWithValuesWithMultipleRows() const { return m_hasMultipleRows; }

            /// Positions (UTF-16 code units of the analysed text); -1 when unknown.
            int32_t GetIndexOfValuesKeyword() const { return m_valuesIndex; }
            int32_t GetIndexOfFirstOpenBracketAfterInsertValues() const { return m_openBracketIndex; }
            int32_t GetIndexOfFirstCloseBracketAfterInsertValues() const { return m_closeBracketIndex; }

            /// The statements in the analysed text (1 before any analysis).
            int32_t GetQueryCount();

            KeywordScanner& GetScanner();

        private:
            void ProcessInsertKeyword();
            void ProcessValuesKeyword();
            /// Not an insert of one row of values after all.
            void ForgetInsert();

            std::unique_ptr<KeywordScanner> m_scanner;
            bool m_isInsertWithValues;
            bool m_hasMultipleRows;
            int32_t m_valuesIndex;
            int32_t m_openBracketIndex;
            int32_t m_closeBracketIndex;
        };
    }
}

#endif

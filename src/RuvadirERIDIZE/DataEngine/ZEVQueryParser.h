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
        /// insert), and counts the statements in the text. The text is read with the statement
        /// lexer (Support::StatementLexer) as the server reads it: string constants (with backslash
        /// escapes in '...' as the caller says), dollar quotes, quoted names and comments (block
        /// comments nest) are skipped, and brackets quote nothing. One thread at a time.
        class ZEVQueryParser
        {
        public:
            /// Reads keywords (words of ASCII letters alone, upper-cased) and, on request, the
            /// punctuation "(", ")", ",", ";" and other words, counting statements as it goes.
            class KeywordScanner
            {
            public:
                KeywordScanner();

                /// Scans in_text from position 0, with in_backslashEscapes for the server's
                /// standard_conforming_strings off. The statement count and the recorded semicolon
                /// are kept.
                void SetText(Support::kadro_wstring const& in_text, bool in_backslashEscapes);

                /// The next keyword, or with in_punctuation also the next punctuation character or
                /// other word (a name). False at the end of the text.
                bool Next(std::string& out_token, bool in_punctuation);

                int32_t GetPosition() const { return m_position; }
                int32_t GetQueryCount() const { return m_count; }

                /// A count of 1 and no semicolon, as a new scanner.
                void ResetCount();

            private:
                /// Counts a statement for the content or semicolon at in_position.
                void Count(int32_t in_position, bool in_semicolon);

                Support::kadro_wstring m_text;
                bool m_backslashEscapes;
                int32_t m_position;
                /// The end of the run of other characters being read one at a time.
                int32_t m_otherEnd;
                int32_t m_lastSemicolon;
                int32_t m_count;
            };

            ZEVQueryParser();
            ~ZEVQueryParser();

            ZEVQueryParser(ZEVQueryParser const&) = delete;
            ZEVQueryParser& operator=(ZEVQueryParser const&) = delete;

            /// Analyses the text, read with in_backslashEscapes for the server's
            /// standard_conforming_strings off; every mark, position and the count describe this
            /// text alone.
            void ProcessStatement(Support::kadro_wstring const& in_text, bool in_backslashEscapes);

            bool IsInsertWithValuesStatement() const { return m_isInsertWithValues; }
            bool IsInsertWithValuesWithMultipleRows() const { return m_hasMultipleRows; }

            /// Positions (UTF-16 code units of the analysed text); -1 when unknown.
            int32_t GetIndexOfValuesKeyword() const { return m_valuesIndex; }
            int32_t GetIndexOfFirstOpenBracketAfterInsertValues() const { return m_openBracketIndex; }
            int32_t GetIndexOfFirstCloseBracketAfterInsertValues() const { return m_closeBracketIndex; }

            /// The statements in the analysed text (1 before any analysis).
            int32_t GetQueryCount();

            /// The analysed text is one statement, an INSERT ... VALUES of one row followed by
            /// nothing but the end of the statement: a multi-row insert may repeat its row.
            bool HasRepeatableRow();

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

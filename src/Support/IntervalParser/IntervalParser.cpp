/*
 * Parses interval text into an IntervalData with a generated scanner and parser. One scanner is
 * created with the object and reused by successive Parse calls, while the text buffer lives for a
 * single call. The scanner reports failure by throwing IntervalScannerFailure, which becomes an
 * ErrorException during construction and a false result during parsing. IntervalParserFacade owns
 * an IntervalParser and passes calls on to it.
 */
#include "IntervalParser/IntervalParser.h"

#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"

#include <cstdlib>
#include <cstring>
#include <new>

// The generated scanner and parser.
int kadro_interval_parser_parse(Kadro::Support::IntervalParser* in_parser);
// These declarations are written by hand, so their names and signatures must be kept in step with
// the generated sources.
int kadro_interval_parser_lex_init(void** out_scanner);
int kadro_interval_parser_lex_destroy(void* in_scanner);
void kadro_interval_parser_prepare(void* in_scanner);
struct yy_buffer_state;
yy_buffer_state* kadro_interval_parser__scan_buffer(char* in_base, size_t in_size, void* in_scanner);
void kadro_interval_parser__delete_buffer(yy_buffer_state* in_buffer, void* in_scanner);

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            [[noreturn]] void ThrowLexerInitFailed()
            {
                std::vector<kadro_wstring> parameters;
                parameters.push_back(kadro_wstring("Lexer Initialization failed"));
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("GenErr1"), parameters));
            }
        }

        IntervalParser::IntervalParser() : m_intervalData(nullptr), m_scanner(nullptr), m_scanBuffer(nullptr)
        {
            CreateScanner();
            KD_ASSERT(m_scanner);
        }

        IntervalParser::~IntervalParser()
        {
            if (m_scanner)
            {
                kadro_interval_parser_lex_destroy(m_scanner);
            }
        }

        // The scanner stays in a local until it is fully prepared. A constructor that throws does
        // not run its destructor, so a scanner that fails in preparation has to be destroyed here.
        void IntervalParser::CreateScanner()
        {
            void* scanner = nullptr;
            if (0 != kadro_interval_parser_lex_init(&scanner) || !scanner)
            {
                ThrowLexerInitFailed();
            }
            try
            {
                kadro_interval_parser_prepare(scanner);
            }
            catch (IntervalScannerFailure const&)
            {
                kadro_interval_parser_lex_destroy(scanner);
                ThrowLexerInitFailed();
            }
            m_scanner = scanner;
        }

        // Resets out_data before parsing, so its earlier content is lost even when the result is
        // false.
        bool IntervalParser::Parse(char const* in_text, IntervalData& out_data)
        {
            KD_ASSERT(in_text);
            m_errorMessages.clear();
            out_data = IntervalData();
            m_intervalData = &out_data;

            // The scanner's private copy, ended by the two zero bytes it needs.
            size_t const length = std::strlen(in_text);
            // For a text of 3 characters this allocates 5 bytes, with the zeros at indexes 3 and
            // 4. The copy is also needed because the scanner works in place on the buffer.
            char* const copy = static_cast<char*>(std::malloc(length + 2));
            if (!copy)
            {
                throw std::bad_alloc();
            }
            std::memcpy(copy, in_text, length);
            copy[length] = '\0';
            copy[length + 1] = '\0';

            int result;
            try
            {
                yy_buffer_state* const buffer = kadro_interval_parser__scan_buffer(copy, length + 2, m_scanner);
                KD_ASSERT(buffer);
                // Kept in a member so that the cleanup below still finds the buffer when the
                // parser throws.
                m_scanBuffer = buffer;
                result = kadro_interval_parser_parse(this);
            }
            catch (IntervalScannerFailure const& failure)
            {
                AddErrorMessage(failure.m_message);
                result = 1;
            }
            // Still null if the scanner failed before the buffer existed. The buffer goes before
            // the copy it refers to, and deleting it does not free the copy.
            if (m_scanBuffer)
            {
                kadro_interval_parser__delete_buffer(static_cast<yy_buffer_state*>(m_scanBuffer), m_scanner);
                m_scanBuffer = nullptr;
            }
            std::free(copy);

            if (0 != result)
            {
                // The single message comes from the parser through AddErrorMessage, or from the
                // catch block above.
                KD_ASSERT(m_errorMessages.size() == 1);
                return false;
            }
            KD_ASSERT(m_errorMessages.size() == 0);
            m_errorMessages.push_back(kadro_wstring("SUCCESS"));
            return true;
        }

        // Needs an earlier call to Parse. The pointer refers to that caller's out_data and is
        // valid only as long as that object is.
        IntervalData* IntervalParser::GetIntervalData() const
        {
            KD_ASSERT(m_intervalData);
            return m_intervalData;
        }

        void IntervalParser::AddErrorMessage(char const* in_message)
        {
            m_errorMessages.push_back(kadro_wstring(in_message));
        }

        IntervalParserFacade::IntervalParserFacade() : m_intervalParser(new IntervalParser()) {}

        IntervalParserFacade::~IntervalParserFacade() {}

        bool IntervalParserFacade::Parse(char const* in_text, IntervalData& out_data)
        {
            KD_ASSERT(!m_intervalParser.IsNull());
            return m_intervalParser->Parse(in_text, out_data);
        }
    }
}

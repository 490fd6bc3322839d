/*
 * Turns an enciphered XML identity file into a map from element names to their text and answers
 * lookups from it. The constructor runs the stages in order: ReadFile deciphers the file into
 * m_text, then ParseText feeds that text to Expat, whose handlers fill m_values. GetDriverIDValue
 * asks the caller's instance or else one shared by the process, which is built on first use and
 * dropped by ResetInstance under the same lock.
 */
#include "DriverSupport/DriverID.h"

#include "Product/DSIdentityCipher.h"
#include "Support/BinaryFile.h"
#include "Support/CriticalSection.h"
#include "Support/ErrorException.h"
#include "Support/Utf8Text.h"
#include "Tools/KadroTrace.h"

#include <expat.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        // The identity files are made with a pass phrase of 32 characters.
        static_assert(32 == std::char_traits<char>::length(DriverID::DEFAULT_PASS_PHRASE), "pass phrase length");

        unsigned char const DriverID::SALT[8] = {0x4B, 0x61, 0x64, 0x72, 0x6F, 0x44, 0x49, 0x44};

        namespace
        {
            // Function-local statics: the instance lives until the library is unloaded.
            CriticalSection& IdentityLock()
            {
                static CriticalSection s_lock;
                return s_lock;
            }

            // Touched only with IdentityLock held, so two threads cannot both find it empty and
            // build an instance each.
            std::unique_ptr<DriverID>& ProcessInstance()
            {
                static std::unique_ptr<DriverID> s_instance;
                return s_instance;
            }

            kadro_wstring const& NullString()
            {
                static kadro_wstring const s_null;
                return s_null;
            }

            // A variable set to empty text counts as unset.
            std::string PassPhrase()
            {
                char const* value = getenv(DriverID::PASS_PHRASE_VARIABLE);
                if ((nullptr == value) || ('\0' == value[0]))
                {
                    return std::string(DriverID::DEFAULT_PASS_PHRASE);
                }
                return std::string(value);
            }

            /// What the handlers share while the text is parsed.
            struct ParseState
            {
                std::map<kadro_wstring, kadro_wstring>* values;
                std::string element;
                std::string characters;
            };

            void XMLCALL OnStartElement(void* in_state, XML_Char const* in_name, XML_Char const** /*in_attributes*/)
            {
                ParseState* state = static_cast<ParseState*>(in_state);
                state->element = in_name;
            }

            // Expat may deliver one element's text in several calls, so the pieces are appended;
            // the text has no terminating null, hence the length.
            void XMLCALL OnCharacters(void* in_state, XML_Char const* in_text, int in_length)
            {
                if ((in_length <= 0) || ('\n' == in_text[0]))
                {
                    return;
                }
                static_cast<ParseState*>(in_state)->characters.append(in_text, static_cast<size_t>(in_length));
            }

            // Only the first end tag after a start tag stores a value, because the name is cleared
            // here. In <a><b>x</b></a>, closing b stores "x" under b, then closing a finds no name
            // and stores nothing. A repeated element name replaces the earlier value.
            void XMLCALL OnEndElement(void* in_state, XML_Char const* /*in_name*/)
            {
                ParseState* state = static_cast<ParseState*>(in_state);
                if (!state->element.empty())
                {
                    // Expat hands out UTF-8 whatever the file's own encoding.
                    kadro_wstring value = FromUtf8(state->characters);
                    value.Trim();
                    (*state->values)[FromUtf8(state->element)] = value;
                }
                state->element.clear();
                state->characters.clear();
            }

            struct ParserDeleter
            {
                void operator()(XML_ParserStruct* in_parser) const { XML_ParserFree(in_parser); }
            };
        }

        // Construction completes even when the file cannot be opened: m_values stays empty and
        // GetValue finds nothing. Text deciphered before a caught read error is still parsed.
        DriverID::DriverID(kadro_wstring const& in_path)
        {
            ReadFile(in_path);
            if (!m_text.empty())
            {
                ParseText(m_text, m_values);
            }
        }

        DriverID::~DriverID() {}

        void DriverID::ReadFile(kadro_wstring const& in_path)
        {
            if (in_path.IsEmpty())
            {
                return;
            }
            try
            {
                BinaryFile file(in_path, OPENMODE_READONLY, nullptr, false);
                if (!file.IsOpen())
                {
                    return;
                }
                std::string const passPhrase = PassPhrase();
                DSIdentityCipher cipher(passPhrase, SALT);
                // Whole blocks are deciphered as they arrive; a short piece at the end is ignored.
                std::vector<unsigned char> buffer(64 * DSIdentityCipher::BLOCK_SIZE);
                size_t pending = 0;
                for (;;)
                {
                    int64_t const read =
                        file.Read(buffer.data() + pending, static_cast<int64_t>(buffer.size() - pending));
                    if (read <= 0)
                    {
                        break;
                    }
                    pending += static_cast<size_t>(read);
                    // Rounds down to a block boundary. If blocks were 16 bytes, 40 pending bytes
                    // would give 32 to decipher and 8 to carry over.
                    size_t const whole = pending - pending % DSIdentityCipher::BLOCK_SIZE;
                    cipher.DecryptBlocks(buffer.data(), whole, m_text);
                    // Moves the remainder to the front, where the next read continues behind it.
                    // It is shorter than one block, so the buffer always has room left.
                    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
                              buffer.begin() + static_cast<std::ptrdiff_t>(pending), buffer.begin());
                    pending -= whole;
                }
                file.Close();
                // Padding sits at the end of the last block, so this has to wait until the loop
                // has deciphered everything. Text longer than one block is kept even when
                // RemovePadding returns false.
                if (!DSIdentityCipher::RemovePadding(m_text) && (DSIdentityCipher::BLOCK_SIZE == m_text.size()))
                {
                    // A single block without valid padding holds no text.
                    m_text.clear();
                }
            }
            catch (ErrorException const& e)
            {
                Impl::TraceError("DriverID", __FILE__, __LINE__, e);
            }
        }

        void DriverID::ParseText(std::string const& in_text, std::map<kadro_wstring, kadro_wstring>& io_values)
        {
            std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
            if (!parser)
            {
                KD_TRACE(1, "No XML parser for the identity file");
                return;
            }
            ParseState state{&io_values, std::string(), std::string()};
            XML_SetUserData(parser.get(), &state);
            XML_SetElementHandler(parser.get(), OnStartElement, OnEndElement);
            XML_SetCharacterDataHandler(parser.get(), OnCharacters);
            // Whatever was complete before an error stays; the error itself is not ours to report.
            size_t offset = 0;
            while (offset < in_text.size())
            {
                // XML_Parse takes its length as an int, so the text goes in pieces of at most 1
                // MiB. A text of 2.5 MiB takes three calls, and only the third, of 0.5 MiB, is
                // flagged as the last.
                size_t const piece = std::min<size_t>(in_text.size() - offset, 1 << 20);
                bool const last = (offset + piece == in_text.size());
                if (XML_STATUS_OK != XML_Parse(parser.get(), in_text.data() + offset, static_cast<int>(piece), last))
                {
                    KD_TRACE(2, "The identity file's XML ends at line %lu",
                             static_cast<unsigned long>(XML_GetCurrentLineNumber(parser.get())));
                    return;
                }
                offset += piece;
            }
        }

        // A missing key and an element without text both give an empty string, so callers cannot
        // tell them apart.
        kadro_wstring const& DriverID::GetValue(kadro_wstring const& in_key) const
        {
            std::map<kadro_wstring, kadro_wstring>::const_iterator const found = m_values.find(in_key);
            return (m_values.end() == found) ? NullString() : found->second;
        }

        // The path matters only while the shared instance is being built; later calls get the
        // first file's values whatever path they pass. When in_instance is given, the path and the
        // lock are not used.
        kadro_wstring const& DriverID::GetDriverIDValue(kadro_wstring const& in_path, kadro_wstring const& in_key,
                                                        DriverID const* in_instance)
        {
            if (nullptr != in_instance)
            {
                return in_instance->GetValue(in_key);
            }
            DriverID const* instance = nullptr;
            {
                CriticalSectionGuard guard(IdentityLock());
                std::unique_ptr<DriverID>& held = ProcessInstance();
                if (!held)
                {
                    held.reset(new DriverID(in_path));
                }
                instance = held.get();
            }
            return instance->GetValue(in_key);
        }

        // The next lookup through the shared instance reads the file anew. References handed out
        // from the old one point into its destroyed map, so callers must have finished with them.
        void DriverID::ResetInstance()
        {
            CriticalSectionGuard guard(IdentityLock());
            ProcessInstance().reset();
        }
    }
}

/*
 * Parses one message file with expat, chunk by chunk, and passes each finished message to a sink
 * that can pause the parse. ParseXMLFile feeds the buffer to expat, whose C callbacks forward to
 * the handler methods of the context; these follow Messages, Package and Error through m_state and
 * count skipped elements in m_skipDepth. Package attributes hold for the errors inside it, and
 * FinishError puts the text together at the end tag. There are two ways to stop: a suspension,
 * which a later ParseXMLFile resumes, and StopParser, which is final and makes ParseXMLFile throw.
 */
#include "Messages/ParserContext.h"

#include "Messages/MessageLog.h"

#include "DAZ/DAZException.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/Utf8Text.h"
#include "Tools/KadroTrace.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            char const NAMESPACE_FIELD[] = "Kadro::DAZ";
            char const READER_CLASS[] = "DAZXmlMessageReader";
            char const CONTEXT_CLASS[] = "ParserContext";
            // The expat callbacks are free functions of this unit.
            char const CALLBACK_NAMESPACE[] = "ParserContext.cpp";

            // No exception may pass through the XML parser: a failure inside a callback is
            // logged and stops the parse, which then fails as a whole.
            void OnCallbackException(ParserContext& io_context)
            {
                try
                {
                    // Unformatted: resolving the text through the message source would come back
                    // into the reader that is parsing.
                    std::string const message = ToUtf8(ErrorException::GetCurrentExceptionMessage());
                    long long const line = static_cast<long long>(io_context.GetCurrentLine());
                    LogMessageLine(LOG_ERROR, CALLBACK_NAMESPACE, "", "OnCallbackException",
                                   "Exception occured at line %lld of file '%s': %s", line,
                                   io_context.GetFileNameUtf8().c_str(), message.c_str());
                }
                catch (...)
                {
                    KD_TRACE(1, "A parser callback failure could not be described");
                }
                // Stands outside the try block so that the parse is stopped even when the failure
                // could not be described.
                io_context.StopParser();
            }

            void XMLCALL StartElementHandler(void* in_userData, XML_Char const* in_name, XML_Char const** in_attributes)
            {
                // The user data is the context that the constructor registered with
                // XML_SetUserData.
                ParserContext& context = *static_cast<ParserContext*>(in_userData);
                try
                {
                    context.StartElementHandler(in_name, ParserContext::ExpatMap(in_attributes));
                }
                catch (...)
                {
                    OnCallbackException(context);
                }
            }

            void XMLCALL EndElementHandler(void* in_userData, XML_Char const* in_name)
            {
                ParserContext& context = *static_cast<ParserContext*>(in_userData);
                try
                {
                    context.EndElementHandler(in_name);
                }
                catch (...)
                {
                    OnCallbackException(context);
                }
            }

            void XMLCALL CharacterDataHandler(void* in_userData, XML_Char const* in_data, int in_length)
            {
                ParserContext& context = *static_cast<ParserContext*>(in_userData);
                try
                {
                    context.CharacterDataHandler(in_data, in_length);
                }
                catch (...)
                {
                    OnCallbackException(context);
                }
            }
        }

        // Expat passes names and values alternately with a null at the end, as in {"Key", "K1",
        // "NativeErrorCode", "5", null}, hence the step of two. Returns null for an absent
        // attribute. The strings belong to expat and last only for the callback, so callers
        // convert them at once.
        XML_Char const* ParserContext::ExpatMap::Find(char const* in_name) const
        {
            for (XML_Char const** attribute = m_attributes; nullptr != attribute && nullptr != *attribute;
                 attribute += 2)
            {
                if (0 == strcmp(attribute[0], in_name))
                {
                    return attribute[1];
                }
            }
            return nullptr;
        }

        // Sets the sink for the length of one ParseXMLFile call. The destructor clears it on a
        // throw as well, so no pointer to the caller's local sink is left behind and the
        // assertions on a null m_sink hold.
        ParserContext::AutoSetter::AutoSetter(MessageSink*& io_slot, MessageSink& in_sink) : m_slot(io_slot)
        {
            m_slot = &in_sink;
        }

        ParserContext::AutoSetter::~AutoSetter()
        {
            m_slot = nullptr;
        }

        // Takes over the file, creates the parser and reads the first chunk, so that ParseXMLFile
        // starts with a filled buffer. Throws when the parser cannot be created, the file is empty
        // or reading fails.
        ParserContext::ParserContext(AutoPtr<IFile> in_file, ComponentNameMap const& in_componentNames,
                                     bool in_componentPrefix) :
            m_file(std::move(in_file)),
            m_bufferFilled(0), m_state(NO_TAG), m_componentId(0), m_key(""), m_component(""), m_nativeErrorCode(0),
            m_params(0), m_componentNames(in_componentNames), m_parser(nullptr), m_componentPrefix(in_componentPrefix),
            m_isSuspended(false), m_isFileDone(false), m_parserStopped(false), m_packageSeen(false), m_skipDepth(0),
            m_sink(nullptr)
        {
            KD_ASSERT(!m_file.IsNull());
            m_fileName = ToUtf8(m_file->GetName());

            // No encoding given: the parser recognises UTF-8, UTF-16 with a byte-order mark and
            // what the XML declaration names.
            m_parser = XML_ParserCreate(nullptr);
            if (nullptr == m_parser)
            {
                KDTHROW(DAZException(true,
                                     kadro_wstring("Cannot create XML parser (XML_ParserCreate() returned NULL)."),
                                     DAZ_INVALID_ERRORCODE));
            }
            // Expat keeps this pointer for its callbacks, so the context must stay at the same
            // address as long as the parser exists.
            XML_SetUserData(m_parser, this);
            // The DAZ:: qualifier selects the free functions. Inside the class the plain names
            // mean the member functions, which cannot serve as C callbacks.
            XML_SetElementHandler(m_parser, &DAZ::StartElementHandler, &DAZ::EndElementHandler);
            XML_SetCharacterDataHandler(m_parser, &DAZ::CharacterDataHandler);

            try
            {
                m_file->SetErrorMode(IFile::ERRORMODE_THROW);
                FillBuffer();
                // Nothing read and the end reached on the first fill means a file without a single
                // byte.
                if (0 == m_bufferFilled && m_isFileDone)
                {
                    LogMessageLine(LOG_ERROR, NAMESPACE_FIELD, CONTEXT_CLASS, CONTEXT_CLASS,
                                   "Error message file '%s' was empty.", m_fileName.c_str());
                    KDTHROW(std::runtime_error("Error message file was empty."));
                }
            }
            catch (...)
            {
                // The destructor does not run for an object whose constructor throws, so the
                // parser has to be freed here.
                XML_ParserFree(m_parser);
                m_parser = nullptr;
                throw;
            }
        }

        ParserContext::~ParserContext()
        {
            KD_ASSERT(nullptr == m_sink);
            if (nullptr == m_parser)
            {
                return;
            }
            // The reader was dropped while paused at a message: the rest of the file is given up,
            // and the file, which may still be open, is closed.
            if (m_isSuspended && !m_parserStopped)
            {
                XML_StopParser(m_parser, XML_FALSE);
                CloseFile();
            }
            XML_ParserFree(m_parser);
        }

        int64_t ParserContext::GetCurrentLine() const
        {
            // Gives -1 once the parse is over. ParseXMLFile sets STOPPED before it logs a parsing
            // error and therefore asks expat for the line directly.
            if (STOPPED == m_state || nullptr == m_parser)
            {
                return -1;
            }
            return static_cast<int64_t>(XML_GetCurrentLineNumber(m_parser));
        }

        // Can run twice for one file: FillBuffer closes it at its end, and a StopParser during the
        // last chunk does so again.
        void ParserContext::CloseFile()
        {
            if (!m_file.IsNull())
            {
                m_file->Close();
            }
        }

        // Loads the next chunk and finds out whether it is the last, which expat must be told
        // along with the data. Must not be called once the end was seen, because the file is
        // closed by then.
        void ParserContext::FillBuffer()
        {
            KD_ASSERT(!m_isFileDone);
            int64_t count = m_file->Read(m_buffer, FILE_CHUNK_SIZE);
            // Happens when the previous chunk ended exactly at the end of the file. ParseXMLFile
            // then passes zero bytes marked as final, which lets expat finish the document.
            if (count <= 0)
            {
                m_bufferFilled = 0;
                m_isFileDone = true;
                CloseFile();
                return;
            }
            if (count < FILE_CHUNK_SIZE)
            {
                // The end of the file shows only as a read that returns nothing.
                int64_t const more = m_file->Read(m_buffer + count, FILE_CHUNK_SIZE - count);
                if (more <= 0)
                {
                    m_isFileDone = true;
                    CloseFile();
                }
                else
                {
                    count += more;
                }
            }
            m_bufferFilled = count;
        }

        // Returns true when the sink asked to pause and false at the end of the file; a later call
        // after that end also gives false. Throws on a parsing error, after StopParser, and when
        // the file had no Package.
        bool ParserContext::ParseXMLFile(MessageSink& io_sink)
        {
            KD_ASSERT(nullptr == m_sink);
            AutoSetter setter(m_sink, io_sink);
            while (STOPPED != m_state)
            {
                // A suspended parser still has the rest of its chunk and must be resumed, not fed
                // again. It also remembers whether that chunk was the final one.
                XML_Status const status = m_isSuspended
                                              ? XML_ResumeParser(m_parser)
                                              : XML_Parse(m_parser, m_buffer, static_cast<int>(m_bufferFilled),
                                                          m_isFileDone ? XML_TRUE : XML_FALSE);
                // Also reached after StopParser, since expat reports a final stop as an error.
                // Failures inside callbacks come out of the parse this way.
                if (XML_STATUS_ERROR == status)
                {
                    m_state = STOPPED;
                    XML_Error const code = XML_GetErrorCode(m_parser);
                    LogMessageLine(LOG_ERROR, NAMESPACE_FIELD, READER_CLASS, "ParseXMLFile",
                                   "Parsing error occurred at line %d of file \"%s\": (%d) %s",
                                   static_cast<int>(XML_GetCurrentLineNumber(m_parser)), m_fileName.c_str(),
                                   static_cast<int>(code), XML_ErrorString(code));
                    KDTHROW(std::runtime_error("XML_Parse() failed while parsing error message file."));
                }
                // The buffer is not refilled here, as expat has not finished with the current
                // chunk.
                if (XML_STATUS_SUSPENDED == status)
                {
                    m_isSuspended = true;
                    m_parserStopped = false;
                    return true;
                }
                m_parserStopped = false;
                if (m_isFileDone)
                {
                    // Well-formed XML can still be the wrong kind of file. Without this check, one
                    // with another root element would pass as a file with no messages.
                    if (!m_packageSeen)
                    {
                        KDTHROW(std::runtime_error("Error message file contained no package tag."));
                    }
                    m_state = STOPPED;
                    break;
                }
                FillBuffer();
                // The resumed chunk is used up, so the new one has to go through XML_Parse;
                // XML_ResumeParser fails on a parser that is not suspended.
                m_isSuspended = false;
            }
            return false;
        }

        // Ends the parse for good: XML_FALSE asks for a stop that cannot be resumed.
        // m_parserStopped makes the handlers ignore events that expat still delivers, and a
        // repeated call does nothing.
        void ParserContext::StopParser()
        {
            if (m_parserStopped)
            {
                return;
            }
            XML_Status const status = XML_StopParser(m_parser, XML_FALSE);
            if (XML_STATUS_OK != status)
            {
                KD_TRACE(1, "Unexpected result from XML_StopParser: %d", static_cast<int>(status));
            }
            CloseFile();
            m_parserStopped = true;
        }

        // Moves one level down for the element expected in the current state and skips others.
        // Names are compared with their case.
        void ParserContext::StartElementHandler(XML_Char const* in_name, ExpatMap const& in_attributes)
        {
            // One start tag can bring a start and an end event: nothing more after a stop.
            if (m_parserStopped)
            {
                return;
            }
            if (m_skipDepth > 0)
            {
                // Counts nesting so that the matching end tag can be recognised. For <X><Y/></X>
                // inside a Package the depth goes 1, 2, 1, 0, and m_state stays PACKAGE_TAG
                // throughout.
                ++m_skipDepth;
                return;
            }
            switch (m_state)
            {
            case NO_TAG:
                if (0 == strcmp(in_name, "Messages"))
                {
                    m_state = MESSAGES_TAG;
                    return;
                }
                break;
            case MESSAGES_TAG:
                if (0 == strcmp(in_name, "Package"))
                {
                    m_state = PACKAGE_TAG;
                    // Set before the attributes are checked: a Package with missing attributes
                    // fails through StopParser, not as a file without a package.
                    m_packageSeen = true;
                    ProcessPackage(in_attributes);
                    return;
                }
                break;
            case PACKAGE_TAG:
                if (0 == strcmp(in_name, "Error"))
                {
                    m_state = ERROR_TAG;
                    ProcessError(in_attributes);
                    return;
                }
                break;
            // An Error may hold text only. A nested element fails the whole file; it is not
            // skipped as elsewhere, since its text would be lost from the message.
            case ERROR_TAG:
                LogMessageLine(LOG_ERROR, NAMESPACE_FIELD, CONTEXT_CLASS, "StartElementHandler",
                               "Unexpected nested element '%s' found under '%s' element in file '%s' line %d", in_name,
                               "Error", m_fileName.c_str(), static_cast<int>(GetCurrentLine()));
                StopParser();
                return;
            // ParseXMLFile sets STOPPED after expat has returned, so a callback cannot meet this
            // state.
            case STOPPED:
                KD_ABORT("Assertion Failed: %s", "STOPPED != m_state");
            }
            // Any other element is skipped with everything inside it.
            m_skipDepth = 1;
        }

        // Mirrors StartElementHandler: leaves a skipped element or moves one level up. The end of
        // an Error is where its message is complete.
        void ParserContext::EndElementHandler(XML_Char const* in_name)
        {
            if (m_parserStopped)
            {
                return;
            }
            if (m_skipDepth > 0)
            {
                --m_skipDepth;
                return;
            }
            switch (m_state)
            {
            // A start tag either enters a state or raises the skip depth, and expat itself rejects
            // unmatched end tags, so this guards the state machine. The throw ends in the free
            // callback, which stops the parser.
            case NO_TAG:
            {
                XML_Error const code = XML_GetErrorCode(m_parser);
                LogMessageLine(LOG_ERROR, NAMESPACE_FIELD, CONTEXT_CLASS, "EndElementHandler",
                               "Unexpected end tag '%s' occurred on line %d of file \"%s\": (%d) %s", in_name,
                               static_cast<int>(GetCurrentLine()), m_fileName.c_str(), static_cast<int>(code),
                               XML_ErrorString(code));
                KDTHROW(std::runtime_error("Unexpected end tag."));
            }
            case MESSAGES_TAG:
                m_state = NO_TAG;
                return;
            case PACKAGE_TAG:
                m_state = MESSAGES_TAG;
                return;
            case ERROR_TAG:
                FinishError();
                return;
            case STOPPED:
                KD_ABORT("Assertion Failed: %s", "STOPPED != m_state");
            }
        }

        void ParserContext::CharacterDataHandler(XML_Char const* in_data, int in_length)
        {
            if (m_parserStopped || m_skipDepth > 0)
            {
                return;
            }
            KD_ASSERT(STOPPED != m_state);
            if (ERROR_TAG == m_state && in_length > 0)
            {
                // Expat may deliver one text in several pieces and without a terminator, so each
                // piece is appended by its length. Whitespace between elements arrives in other
                // states and is dropped.
                m_characterData.append(in_data, static_cast<size_t>(in_length));
            }
        }

        // Stores the component id and the default name, which hold for the Error elements up to
        // the next Package.
        void ParserContext::ProcessPackage(ExpatMap const& in_attributes)
        {
            XML_Char const* defaultComponent = in_attributes.Find("DefaultComponent");
            if (nullptr == defaultComponent)
            {
                OnMissingAttribute("ProcessPackage", "Package", "DefaultComponent");
                return;
            }
            m_packageDefaultComponent = FromUtf8(defaultComponent);
            XML_Char const* id = in_attributes.Find("ID");
            if (nullptr == id)
            {
                OnMissingAttribute("ProcessPackage", "Package", "ID");
                return;
            }
            m_componentId = NumberConverter::ConvertStringToInt32(std::string(id), true);
        }

        // Gathers what FinishError needs. An early return leaves fields of the previous error in
        // place, but the parser is stopped by then and the end tag is ignored.
        void ParserContext::ProcessError(ExpatMap const& in_attributes)
        {
            // Without this, the text of the previous error would run into this one.
            m_characterData.clear();
            XML_Char const* key = in_attributes.Find("Key");
            if (nullptr == key)
            {
                OnMissingAttribute("ProcessError", "Error", "Key");
                return;
            }
            m_key = FromUtf8(key);
            XML_Char const* code = in_attributes.Find("NativeErrorCode");
            if (nullptr == code)
            {
                OnMissingAttribute("ProcessError", "Error", "NativeErrorCode");
                return;
            }
            m_nativeErrorCode = NumberConverter::ConvertStringToInt32(std::string(code), true);
            XML_Char const* component = in_attributes.Find("Component");
            // Set to null when absent, so that the name of an earlier error is not carried over
            // and FinishError falls back to the package default.
            m_component = (nullptr == component) ? kadro_wstring() : FromUtf8(component);
            XML_Char const* params = in_attributes.Find("Params");
            m_params = (nullptr == params) ? 0 : NumberConverter::ConvertStringToUInt16(std::string(params), true);
        }

        void ParserContext::OnMissingAttribute(char const* in_function, char const* in_element,
                                               char const* in_attribute)
        {
            LogMessageLine(LOG_ERROR, NAMESPACE_FIELD, CONTEXT_CLASS, in_function,
                           "'%s' element with no '%s' attribute found in file '%s' line %d", in_element, in_attribute,
                           m_fileName.c_str(), static_cast<int>(GetCurrentLine()));
            StopParser();
        }

        // Builds the text and hands it to the sink. With the component prefix on, name Engine,
        // code 12 and text "Disk full", it is "[Engine] (12) Disk full"; with the prefix off,
        // "(12) Disk full".
        void ParserContext::FinishError()
        {
            KD_ASSERT(nullptr != m_sink);
            kadro_wstring text("");
            if (m_componentPrefix)
            {
                ComponentNameMap::const_iterator const registered = m_componentNames.find(m_componentId);
                // The name registered for the component id comes first, then the Component
                // attribute of the error, then the DefaultComponent of the package.
                kadro_wstring const& name = (m_componentNames.end() != registered) ? registered->second
                                            : !m_component.IsNull()                ? m_component
                                                                                   : m_packageDefaultComponent;
                text += kadro_wstring("[") + name + kadro_wstring("] ");
            }
            text += kadro_wstring("(") + kadro_wstring(std::to_string(m_nativeErrorCode)) + kadro_wstring(") ");
            // An empty message is no error: it is logged and still handed on, with its prefixes
            // alone as the text.
            if (m_characterData.empty())
            {
                std::string const key = ToUtf8(m_key);
                LogMessageLine(LOG_DEBUG, NAMESPACE_FIELD, CONTEXT_CLASS, "EndElementHandler",
                               "Message for messagekey '%s' in file '%s' is empty.", key.c_str(), m_fileName.c_str());
            }
            else
            {
                text += FromUtf8(m_characterData);
            }
            // Has to be set before the parser may be suspended: the next call resumes behind this
            // end tag and expects to be inside the Package.
            m_state = PACKAGE_TAG;
            if (m_sink->Add(m_componentId, m_key, text, m_nativeErrorCode))
            {
                // XML_TRUE makes the stop resumable. ParseXMLFile then sees XML_STATUS_SUSPENDED
                // and returns true.
                XML_Status const status = XML_StopParser(m_parser, XML_TRUE);
                KD_ASSERT(XML_STATUS_OK == status);
            }
        }
    }
}
